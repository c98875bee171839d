#pragma once

#include "core/mail/imap_parse.h"

#include <QList>
#include <QtGlobal>

#include <optional>

namespace brevane {

// Tells which unseen messages of a mailbox are new since the last poll, from the UIDs the server
// reports, so that a first poll, a restart or a renumbered mailbox never turns old unread mail into
// cards. The e-mail watcher keeps one per mailbox for its life, on its IMAP queue; nothing is
// persisted.
struct NewMailTracker
{
    struct Outcome
    {
        enum class Kind {
            // First observation: every message that exists now counts as seen.
            seeded,
            // UIDVALIDITY changed: the mailbox was renumbered and is seeded again.
            reseeded,
            fresh,
        };
        Kind kind = Kind::fresh;
        // For seeded and reseeded: how many unseen UIDs were reported and absorbed.
        qsizetype existing = 0;
        // For fresh: the new UIDs, ascending, possibly none.
        QList<qint64> uids;

        bool operator==(const Outcome &) const = default;

        [[nodiscard]] static Outcome seeded(qsizetype existing) { return {Kind::seeded, existing, {}}; }
        [[nodiscard]] static Outcome reseeded(qsizetype existing) { return {Kind::reseeded, existing, {}}; }
        [[nodiscard]] static Outcome fresh(QList<qint64> uids) { return {Kind::fresh, 0, std::move(uids)}; }
    };

    // The UIDVALIDITY last seen; none until the server reported one.
    std::optional<quint32> uidValidity = std::nullopt;
    // The highest UID accounted for; none until the first observation.
    std::optional<qint64> highWater = std::nullopt;

    [[nodiscard]] bool isPrimed() const { return highWater.has_value(); }

    // The SELECT's status and the UIDs of "UID SEARCH UNSEEN" (any order, repeats allowed).
    Outcome observe(const IMAPParse::MailboxStatus &status, const QList<qint64> &unseen);

    bool operator==(const NewMailTracker &) const = default;
};

} // namespace brevane

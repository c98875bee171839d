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

    // Which unseen UIDs observe() needs, given the mailbox's status, to decide as it would from all
    // of them. Only seeding counts every unseen message; after that only UIDs above the high-water
    // mark can be new, and none can when UIDNEXT says that no message got a UID above it, so a poll
    // where nothing changed asks for nothing however much unread mail there is.
    struct UnseenSearch
    {
        enum class Kind {
            // Nothing: no UID above the high-water mark exists.
            none,
            // Every unseen UID: seeding, or seeding again after the mailbox was renumbered.
            all,
            // The unseen UIDs from `from` up.
            above,
        };
        Kind kind = Kind::all;
        qint64 from = 0;

        bool operator==(const UnseenSearch &) const = default;
    };
    [[nodiscard]] UnseenSearch unseenSearch(const IMAPParse::MailboxStatus &status) const;

    // The SELECT's status and the UIDs of "UID SEARCH UNSEEN" (any order, repeats allowed), or of
    // the narrower search unseenSearch() asked for.
    Outcome observe(const IMAPParse::MailboxStatus &status, const QList<qint64> &unseen);

    bool operator==(const NewMailTracker &) const = default;
};

} // namespace brevane

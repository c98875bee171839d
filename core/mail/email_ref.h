#pragma once

#include <QString>
#include <QtGlobal>

namespace brevane {

// Posted by a mail card's buttons with the card's reference in the user info ("accountID" text,
// "uid" integer); the mail area observes them.
inline constexpr char kEmailMarkReadNotification[] = "BrevaneEmailMarkRead";
inline constexpr char kEmailArchiveNotification[] = "BrevaneEmailArchive";

// One message of one mailbox. The e-mail watcher makes it for VIP mail; a mail
// card only carries it so that its mark-read and archive buttons can hand it
// back to the watcher of that account.
struct EmailRef
{
    QString accountID = {};
    // The message's IMAP UID in the account's INBOX.
    qint64 uid = 0;

    bool operator==(const EmailRef &) const = default;
};

[[nodiscard]] size_t qHash(const EmailRef &ref, size_t seed = 0) noexcept;

} // namespace brevane

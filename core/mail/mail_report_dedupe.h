#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace brevane {

// Keeps one mailbox from reporting the same mail twice within ten minutes, whether IMAP or the
// feed saw it: the key is the sender (any letter case) and the subject (exactly). Held by the
// e-mail watcher on its IMAP queue; "now" is an argument.
struct MailReportDedupe
{
    static constexpr qint64 kWindowSeconds = 600;
    // Past this many keys, the ones older than the window are dropped.
    static constexpr qsizetype kPruneAbove = 200;

    QHash<QString, QDateTime> recentlyFired;

    // True when the report may go out, and then remembers it; a repeat inside the window does not
    // move the remembered time.
    [[nodiscard]] bool shouldFire(const QString &sender, const QString &subject, const QDateTime &now);
};

} // namespace brevane

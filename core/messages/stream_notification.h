#pragma once

#include "core/messages/mirrored_notification.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A notification of the desktop's notification stream (the Notify call of
// org.freedesktop.Notifications) as the mirror rules take it.
namespace brevane::StreamNotification {

// The body without its markup: tags dropped, the five XML entities and
// numeric character references decoded.
[[nodiscard]] QString plainText(const QString &markup);

// App id = the desktop-entry hint, else the application name; title = the
// summary; none without an app id or without any text.
[[nodiscard]] std::optional<MirroredNotification> make(qint64 id, const QString &appName,
    const QString &desktopEntry, const QString &summary, const QString &body, const QDateTime &delivered);

} // namespace brevane::StreamNotification

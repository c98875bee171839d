#pragma once

#include "core/messages/mirrored_notification.h"

#include <QByteArray>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

// A running follow of the desktop's notification stream; destroying it ends
// it, and once the destructor has returned its handler is never called again.
class NotificationStream
{
public:
    virtual ~NotificationStream() = default;
};

// Where the notification mirror gets notifications from: the records of the
// notification database (property lists, decoded here) and the desktop's own
// notification stream, where Linux chat apps post.
class NotificationRecords
{
public:
    using Handler = std::function<void(const MirroredNotification &)>;

    virtual ~NotificationRecords() = default;

    // Follows every Notify call on the session bus. The handler runs on the
    // stream's own thread; hand the work to a queue. A notification updated in
    // place (its replaces_id names one the server answered earlier) comes with
    // the record id of the one it updates. None when the bus cannot be reached
    // or refuses to let this process monitor it.
    [[nodiscard]] virtual std::unique_ptr<NotificationStream> follow(Handler handler) = 0;

    // A record's property list (binary or XML) as Qt values: dictionaries as
    // QVariantMap, arrays as QVariantList, strings, integers, reals, booleans,
    // dates and data. None when the bytes are not a property list.
    [[nodiscard]] static std::optional<QVariant> decodePropertyList(const QByteArray &bytes);
};

// The session bus as a monitor (org.freedesktop.DBus.Monitoring), on a
// private connection of its own.
[[nodiscard]] std::unique_ptr<NotificationRecords> makeSessionBusNotificationRecords();

} // namespace brevane

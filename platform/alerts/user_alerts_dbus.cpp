#include "platform/alerts/user_alerts_dbus.h"

#include "platform/logging/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace brevane {
namespace {

// The "urgency" hint: 2 is critical, which keeps the notification up until the
// person closes it, the nearest a notification comes to a modal alert.
constexpr uchar kUrgencyCritical = 2;
// Let the server decide how long a critical notification stays.
constexpr int kServerDefaultExpiry = -1;

} // namespace

DBusUserAlerts::DBusUserAlerts(QDBusConnection connection, QString service, int timeoutMs)
    : m_connection(std::move(connection))
    , m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{ }

void DBusUserAlerts::showWarning(const QString &message, const QString &informative)
{
    qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane alert: %1 (%2)").arg(message, informative);

    if (!m_connection.isConnected()) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Brevane alert: no session bus, so the alert above was not shown");
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints {{QStringLiteral("urgency"), QVariant::fromValue(kUrgencyCritical)}};
    call << QStringLiteral("Brevane") // app_name
         << uint(0) // replaces_id: always a new notification
         << QString() // app_icon
         << message // summary
         << informative // body
         << QStringList() // actions: the single default button is the close button
         << hints << kServerDefaultExpiry;

    // Asynchronous: the watcher reports a missing or silent service later, on
    // this thread's event loop; nothing here waits for the desktop.
    const QDBusPendingCall pending = m_connection.asyncCall(call, m_timeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("Brevane alert: no notification service answered (%1), so the alert above "
                                  "was not shown")
                       .arg(reply.error().name());
        }
        done->deleteLater();
    });
}

} // namespace brevane

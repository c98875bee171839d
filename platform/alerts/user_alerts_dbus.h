#pragma once

#include "platform/alerts/user_alerts.h"

#include <QDBusConnection>
#include <QString>

namespace brevane {

// Warnings as desktop notifications (org.freedesktop.Notifications.Notify,
// critical urgency) on a D-Bus connection, and always as a log line, so that
// a desktop without a notification service still keeps the text somewhere.
// The call is asynchronous: showing a warning never blocks the main thread,
// and a service that does not answer within the timeout is logged and dropped.
class DBusUserAlerts : public UserAlerts
{
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
    static constexpr int kDefaultTimeoutMs = 5000;

    // `service` is the bus name to call: the well-known name in production, a
    // test peer's own name in tests.
    explicit DBusUserAlerts(QDBusConnection connection = QDBusConnection::sessionBus(),
        QString service = kService, int timeoutMs = kDefaultTimeoutMs);

    void showWarning(const QString &message, const QString &informative) override;

private:
    QDBusConnection m_connection;
    QString m_service;
    int m_timeoutMs;
};

} // namespace brevane

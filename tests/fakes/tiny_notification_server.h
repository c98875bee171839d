#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariant>

namespace brevane {

// Held (a SessionBusLock) by every test that serves org.freedesktop.Notifications on the harness's
// shared session bus: one server at a time.
inline const QString kNotificationServerLock = QStringLiteral("com.brevane.test.NotificationServerLock");

// The smallest notification server notify-send accepts: it answers the server
// information and every Notify with a new id (an update in place keeps its
// id, as servers answer it). Registers org.freedesktop.Notifications on
// `bus` while it lives. Answers from the thread of `bus`'s event loop.
class TinyNotificationServer final : public QDBusVirtualObject
{
public:
    explicit TinyNotificationServer(QDBusConnection bus)
        : m_bus(std::move(bus))
    { }
    ~TinyNotificationServer() override
    {
        if (!m_registered)
            return;
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    Q_DISABLE_COPY_MOVE(TinyNotificationServer)

    // False when the bus refused the path or the name (another server runs).
    [[nodiscard]] bool start()
    {
        m_registered = m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this);
        return m_registered && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("GetServerInformation"))
            return connection.send(message.createReply({"tiny", "test", "1", "1.2"}));
        if (message.member() == QLatin1String("GetCapabilities"))
            return connection.send(message.createReply(QVariant(QStringList {"body"})));
        if (message.member() == QLatin1String("Notify")) {
            const uint replaces = message.arguments().value(1).toUInt();
            return connection.send(message.createReply(QVariant::fromValue(replaces ? replaces : ++m_next)));
        }
        return false;
    }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    uint m_next = 0;
};

} // namespace brevane

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace brevane {

// Records the arguments of every D-Bus signal of one name that reaches a connection, as a peer on
// the bus sees them. Lives on the main thread; signals arrive while the event loop runs.
class DBusSignalRecorder : public QObject
{
    Q_OBJECT
public:
    DBusSignalRecorder(QDBusConnection connection, const QString &service, const QString &path,
        const QString &interface, const QString &name);

    [[nodiscard]] bool connected() const { return m_connected; }
    [[nodiscard]] const QList<QVariantList> &received() const { return m_received; }

private Q_SLOTS:
    void record(const QDBusMessage &message);

private:
    QList<QVariantList> m_received;
    bool m_connected = false;
};

} // namespace brevane

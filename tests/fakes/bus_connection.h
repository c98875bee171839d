#pragma once

#include <QDBusConnection>
#include <QString>

namespace brevane {

// A connection of its own to a bus (the session bus, or one at an address),
// closed when it goes.
class BusConnection
{
public:
    BusConnection(QDBusConnection::BusType bus, const QString &name)
        : m_name(name)
        , m_connection(QDBusConnection::connectToBus(bus, name))
    { }
    BusConnection(const QString &address, const QString &name)
        : m_name(name)
        , m_connection(QDBusConnection::connectToBus(address, name))
    { }
    ~BusConnection() { QDBusConnection::disconnectFromBus(m_name); }
    Q_DISABLE_COPY_MOVE(BusConnection)

    QDBusConnection &operator*() { return m_connection; }
    QDBusConnection *operator->() { return &m_connection; }

private:
    QString m_name;
    QDBusConnection m_connection;
};

} // namespace brevane

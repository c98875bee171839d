/*
 * Uses ownership of a bus name as a lock between processes. The constructor opens a connection of
 * its own, queues for the name and waits until that connection owns it or the time is up.
 */
#include "tests/fakes/session_bus_lock.h"

#include "tests/fakes/main_queue_pump.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include <atomic>

namespace brevane {
namespace {

QString uniqueConnectionName()
{
    static std::atomic<int> next {0};
    // The bus queues owners by connection, so two locks in one process need different ones:
    // brevane-test-lock-0, then brevane-test-lock-1.
    return QStringLiteral("brevane-test-lock-%1").arg(next++);
}

} // namespace

SessionBusLock::SessionBusLock(const QString &name, int timeoutMs)
    : m_name(name)
    , m_connectionName(uniqueConnectionName())
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    QDBusConnectionInterface *bus = m_connection.interface();
    if (!m_connection.isConnected() || !bus)
        return;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
        m_name, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return;
    m_acquired = reply.value() == QDBusConnectionInterface::ServiceRegistered
        || waitUntil(
            [&] { return bus->serviceOwner(m_name).value() == m_connection.baseService(); }, timeoutMs);
}

SessionBusLock::~SessionBusLock()
{
    // Also leaves the queue when the name never came, and must run before the connection closes.
    if (m_connection.isConnected() && m_connection.interface())
        m_connection.interface()->unregisterService(m_name);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

} // namespace brevane

/*
 * Subscribes to one D-Bus signal through a string-named slot and appends the arguments of each
 * delivery, so the list keeps arrival order.
 */
#include "tests/fakes/dbus_signal_recorder.h"

namespace brevane {

DBusSignalRecorder::DBusSignalRecorder(QDBusConnection connection, const QString &service,
    const QString &path, const QString &interface, const QString &name)
{
    m_connected = connection.connect(service, path, interface, name, this, SLOT(record(QDBusMessage)));
}

void DBusSignalRecorder::record(const QDBusMessage &message)
{
    m_received.append(message.arguments());
}

} // namespace brevane

/*
 * Runs a dbus-daemon on a socket in a temporary directory, then python3-dbusmock processes that
 * join it as services. start() has to succeed first, because it sets the address the mocks are
 * given and opens the named connection that startTemplate() and call() use. Waits for the daemon,
 * a mock's name and a reply are all bounded, and a failure comes back as false.
 */
#include "tests/fakes/mock_system_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Debian's interpreter, which the python3-dbusmock package installs into.
const QString kPython = u"/usr/bin/python3"_s;
constexpr int kWaitMs = 15000;

} // namespace

// Qt keeps connections by name for the whole process, so a fresh UUID keeps two instances from
// sharing one.
MockSystemBus::MockSystemBus()
    : m_connectionName(u"mock-system-bus-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{ }

MockSystemBus::~MockSystemBus()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    // The mocks are stopped while their bus is still running, the daemon last. Each process gets 5
    // s to end on its own before it is killed, then up to 5 s more to be reaped.
    for (const std::shared_ptr<QProcess> &mock : m_mocks) {
        mock->terminate();
        if (!mock->waitForFinished(5000))
            mock->kill();
        mock->waitForFinished(5000);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

QString MockSystemBus::missingTool()
{
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        return u"dbus-daemon"_s;
    if (!QFile::exists(u"/usr/lib/python3/dist-packages/dbusmock/templates/upower.py"_s))
        return u"python3-dbusmock"_s;
    return {};
}

bool MockSystemBus::start()
{
    const QString socket = m_dir.filePath(u"system_bus_socket"_s);
    QFile config(m_dir.filePath(u"system.conf"_s));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The policy lets any client own any name and send to any destination, so mocks can take
    // system service names without a policy file for each.
    config.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>system</type>\n"
                       "  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
            .arg(socket)
            .toUtf8());
    // Closing flushes the buffered text, which the daemon has to find complete when it starts.
    config.close();
    m_daemon.setProgram(u"dbus-daemon"_s);
    // Without forking, the daemon stays the process that m_daemon can terminate and whose id it
    // reports. Its address goes to standard output, where the loop below reads it.
    m_daemon.setArguments({u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    const QDeadlineTimer deadline(kWaitMs);
    // Waits for a whole line, since one read may bring only part of the address. A timeout or an
    // early exit of the daemon ends the wait with false.
    while (!m_daemon.canReadLine()) {
        if (deadline.hasExpired() || !m_daemon.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QDBusConnection::connectToBus(m_address, m_connectionName);
    return connection().isConnected();
}

QDBusConnection MockSystemBus::connection() const
{
    return QDBusConnection(m_connectionName);
}

bool MockSystemBus::startTemplate(const QString &name, const QString &busName, const QString &parameters)
{
    QDBusConnection bus = connection();
    // Watching begins before the mock starts, so its registration cannot slip by unseen.
    QDBusServiceWatcher watcher(busName, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);

    auto mock = std::make_shared<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The mock's --system option connects to the address in this variable; without it the mock
    // would look for the machine's own system bus.
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, m_address);
    mock->setProcessEnvironment(environment);
    mock->setProgram(kPython);
    QStringList arguments {u"-m"_s, u"dbusmock"_s, u"--system"_s, u"--template"_s, name};
    if (!parameters.isEmpty())
        arguments << u"--parameters"_s << parameters;
    mock->setArguments(arguments);
    mock->setStandardOutputFile(QProcess::nullDevice());
    mock->setStandardErrorFile(m_dir.filePath(name + u".log"_s));
    // A mock that exits early ends the wait at once instead of using up the full timeout.
    QObject::connect(mock.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    mock->start();
    // Stored before the wait, so the destructor also stops a mock whose name never appeared.
    m_mocks.append(mock);

    // Bounds a wait that ends on the name's arrival (or the mock's exit).
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    if (!bus.interface()->isServiceRegistered(busName))
        loop.exec();
    // The loop can end by arrival, exit or timeout, so the bus itself is asked which it was.
    return bus.interface()->isServiceRegistered(busName);
}

bool MockSystemBus::call(const QString &service, const QString &path, const QString &interface,
    const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Blocks the calling thread without running its event loop; a timeout also arrives as an error
    // message and gives false.
    return connection().call(message, QDBus::Block, kWaitMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace brevane

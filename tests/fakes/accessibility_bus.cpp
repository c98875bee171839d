/*
 * Runs a private accessibility bus for a test and reads an application's controls from it as a
 * screen reader would. start() either joins the bus of a launcher already on the session bus or
 * starts a daemon and answers for the launcher itself through handleMessage(). An application
 * started with the environment from prepare() asks for the address and joins. controls() then
 * finds it by process id, picks the window by title and walks its tree with collect(), in blocking
 * calls over the reader's own connection.
 */
#include "tests/fakes/accessibility_bus.h"

#include "tests/fakes/bus_connection.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Serves both as the launcher's service name and as the name of its interface.
const QString kSpiLauncher = QStringLiteral("org.a11y.Bus");
const QString kSpiLauncherPath = QStringLiteral("/org/a11y/bus");
const QString kSpiStatus = QStringLiteral("org.a11y.Status");
const QString kSpiProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSpiAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kSpiComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kSpiText = QStringLiteral("org.a11y.atspi.Text");
const QString kSpiRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

// Bits of AT-SPI's state set, and its screen coordinates.
constexpr int kSpiStateFocused = 12;
constexpr int kSpiStateShowing = 25;
constexpr uint kSpiScreenCoordinates = 0;

// Every call is answered by the application's main thread: on a loaded machine running sanitizer
// builds that can take seconds.
constexpr int kSpiCallWaitMs = 30000;

// The (service, path) references of GetChildren.
QList<std::pair<QString, QString>> spiReferences(const QVariant &value)
{
    QList<std::pair<QString, QString>> children;
    // Keep it const: QDBusArgument overloads beginStructure() and its like, and the const versions
    // read while the others write.
    const auto argument = value.value<QDBusArgument>();
    // An error reply or an empty variant does not have this signature, so it gives no children
    // instead of being decoded wrongly.
    if (argument.currentSignature() != QLatin1String("a(so)"))
        return children;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        children.append({service, path.path()});
    }
    argument.endArray();
    return children;
}

} // namespace

AccessibilityBus::AccessibilityBus(QDBusConnection session)
    : m_session(std::move(session))
{ }

// Takes the launcher's name back before stopping the daemon, so that no application is sent to a
// bus that is going away, and closes the reader while the daemon still runs. A bus joined from
// another launcher is left alone, as then nothing was registered and no daemon started.
AccessibilityBus::~AccessibilityBus()
{
    if (m_registered) {
        m_session.unregisterService(kSpiLauncher);
        m_session.unregisterObject(kSpiLauncherPath);
    }
    m_reader.reset();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }
}

bool AccessibilityBus::start()
{
    // A desktop program started on the shared bus by another test (a GTK one, say) may have had
    // the real launcher started and left running: its bus serves as well.
    if (m_session.interface()->isServiceRegistered(kSpiLauncher).value()) {
        const QDBusMessage reply = m_session.call(
            QDBusMessage::createMethodCall(kSpiLauncher, kSpiLauncherPath, kSpiLauncher, u"GetAddress"_s),
            QDBus::Block, kSpiCallWaitMs);
        m_address = reply.arguments().value(0).toString();
        if (m_address.isEmpty())
            return false;
        m_reader = std::make_unique<BusConnection>(m_address, QStringLiteral("brevane-test-screen-reader"));
        return (*m_reader)->isConnected();
    }
    if (!m_dir.isValid())
        return false;
    // A bus of its own that starts nothing: the registry and other services of a desktop's bus are
    // not needed to read an application's controls.
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>accessibility</type>
  <listen>unix:dir=)"
        + QFile::encodeName(m_dir.path()) + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    // Closing writes out what is still buffered; the daemon must find the whole file when it
    // starts.
    config.close();
    // Without forking the daemon stays the direct child, so that state() and terminate() act on
    // it. Its address goes to standard output, where the loop below waits for it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(kSpiCallWaitMs))
        return false;
    // Waits for a whole line, as the address may come in pieces. The wait also ends when the
    // daemon exits or stays silent too long; the line read is then empty and the start fails.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kSpiCallWaitMs)) { }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        return false;
    m_reader = std::make_unique<BusConnection>(m_address, QStringLiteral("brevane-test-screen-reader"));
    if (!(*m_reader)->isConnected())
        return false;
    // The object comes before the name: whoever sees the name appear can call the object at once.
    if (!m_session.registerVirtualObject(kSpiLauncherPath, this))
        return false;
    // Set before the name is asked for, so that the destructor removes the object even if the name
    // is refused.
    m_registered = true;
    return m_session.registerService(kSpiLauncher);
}

void AccessibilityBus::prepare(QProcessEnvironment &environment)
{
    // Qt joins when the launcher says a screen reader runs, or always with this; the launcher here
    // says none runs, so other Qt applications on the shared bus stay out.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // An inherited address could lead the application past the launcher to another bus than the
    // one read here.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
}

QString AccessibilityBus::introspect(const QString &) const
{
    return {};
}

// Answers the launcher's address and its status properties. Each method call gets a reply, an
// error if need be, so it returns true for all of them and false only for other kinds of message.
bool AccessibilityBus::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString member = message.member();
    if (message.interface() == kSpiLauncher && member == QLatin1String("GetAddress")) {
        connection.send(message.createReply(m_address));
        return true;
    }
    if (message.interface() == kSpiProperties && message.arguments().value(0).toString() == kSpiStatus) {
        const QVariantMap status {
            {QStringLiteral("IsEnabled"), false}, {QStringLiteral("ScreenReaderEnabled"), false}};
        const QString name = message.arguments().value(1).toString();
        if (member == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(status)));
            return true;
        }
        if (member == QLatin1String("Get") && status.contains(name)) {
            // Get returns a D-Bus variant, so the value needs the wrapper; GetAll's map already
            // carries its values as variants.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(status.value(name)))));
            return true;
        }
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("not here")));
    return true;
}

// Asks the bus for the process behind each unique name and gives the first that matches, or an
// empty string while the application has not joined. The reader's own connection is skipped. A
// name that vanishes meanwhile yields process id 0 and does not match. Needs m_reader, which
// controls() checks.
QString AccessibilityBus::uniqueNameOf(qint64 pid)
{
    QDBusConnectionInterface *bus = (*m_reader)->interface();
    for (const QString &name : bus->registeredServiceNames().value()) {
        if (name.startsWith(QLatin1Char(':')) && name != (*m_reader)->baseService()
            && qint64(bus->servicePid(name).value()) == pid)
            return name;
    }
    return {};
}

QList<AccessibleControl> AccessibilityBus::controls(qint64 pid, const QString &window)
{
    QList<AccessibleControl> found;
    if (!m_reader)
        return found;
    const QString service = uniqueNameOf(pid);
    if (service.isEmpty())
        return found;
    QDBusConnection &bus = **m_reader;
    const auto call = [&](const QString &path, const QString &interface, const QString &member,
                          const QVariantList &arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, kSpiCallWaitMs);
    };
    // The children of the application's root are its windows.
    const QDBusMessage windows = call(kSpiRoot, kSpiAccessible, QStringLiteral("GetChildren"));
    for (const auto &[owner, path] : spiReferences(windows.arguments().value(0))) {
        const QDBusMessage title =
            call(path, kSpiProperties, QStringLiteral("Get"), {kSpiAccessible, u"Name"_s});
        // Windows sharing the title are all collected. Depth 0 marks the window itself, which is
        // not listed as a control.
        if (title.arguments().value(0).value<QDBusVariant>().variant().toString() == window)
            collect(owner, path, found, 0);
    }
    return found;
}

// Walks the tree depth first, adding a control before its children, so the list follows the tree's
// order. Several blocking calls go out per control, and the application may change between them.
void AccessibilityBus::collect(
    const QString &service, const QString &path, QList<AccessibleControl> &into, int depth)
{
    // Deeper than any view here: a tree that loops ends.
    if (depth > 64)
        return;
    QDBusConnection &bus = **m_reader;
    const auto call = [&](const QString &interface, const QString &member,
                          const QVariantList &arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        const QDBusMessage reply = bus.call(message, QDBus::Block, kSpiCallWaitMs);
        // An error reply carries its message as first argument; without this check that text would
        // end up as a role or a name.
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
    };
    const QList<std::pair<QString, QString>> children = spiReferences(call(kSpiAccessible, u"GetChildren"_s));
    if (depth > 0) {
        AccessibleControl control;
        control.role = call(kSpiAccessible, u"GetRoleName"_s).toString();
        control.name = call(kSpiProperties, u"Get"_s, {kSpiAccessible, u"Name"_s})
                           .value<QDBusVariant>()
                           .variant()
                           .toString();
        control.description = call(kSpiProperties, u"Get"_s, {kSpiAccessible, u"Description"_s})
                                  .value<QDBusVariant>()
                                  .variant()
                                  .toString();
        const QList<uint> states = qdbus_cast<QList<uint>>(call(kSpiAccessible, u"GetState"_s));
        // The states come as 32-bit words: bit 25 is word 0 shifted by 25, bit 32 would be word 1
        // shifted by 0. A missing word reads as not set.
        const auto has = [&](int bit) {
            return states.size() > bit / 32 && (states[bit / 32] >> (bit % 32)) & 1u;
        };
        control.showing = has(kSpiStateShowing);
        control.focused = has(kSpiStateFocused);
        const QVariant extents = call(kSpiComponent, u"GetExtents"_s, {kSpiScreenCoordinates});
        // A control that gives no extents keeps an empty rectangle.
        if (extents.canConvert<QDBusArgument>()) {
            int x = 0;
            int y = 0;
            int width = 0;
            int height = 0;
            const auto argument = extents.value<QDBusArgument>();
            argument.beginStructure();
            argument >> x >> y >> width >> height;
            argument.endStructure();
            control.extents = QRect(x, y, width, height);
        }
        // Only text fields are asked, from offset 0 to -1, which means the end of the text.
        if (control.role == QLatin1String("text"))
            control.text = call(kSpiText, u"GetText"_s, {0, -1}).toString();
        into.append(control);
    }
    // Goes on below hidden controls too; callers tell them by their showing flag.
    for (const auto &[owner, child] : children)
        collect(owner, child, into, depth + 1);
}

} // namespace brevane

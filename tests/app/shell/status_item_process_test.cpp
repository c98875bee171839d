/*
 * Starts the real program on a virtual X display and looks at it from outside, as a panel, a
 * script and a user would. In the first test a tray watcher claims its name on the session bus
 * before the program starts, and the service name the program registers there is what the reader
 * uses to fetch its tooltip and menu and to send clicks. A filter sent by a separate command then
 * has to show in the tray, and the menu's quit line has to end the process. The second test makes
 * sure that no watcher exists, waits for the hint in the log and hands a link to the running copy.
 * Both tests skip when a tool they check for or the keyring is absent.
 */
#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kTrayBinary = QStringLiteral(BREVANE_BINARY_DIR "/brevane");
const QString kWatcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString kWatcherPath = u"/StatusNotifierWatcher"_s;
// A panel's read of the item waits for the item's answer; a sanitizer build that is busy opening a
// window answers late on a loaded machine. The wait runs the event loop: the item may meanwhile ask
// this process's tray watcher something, and a blocked watcher would make it give up on the tray.
constexpr int kBusAnswerMs = 60000;
// A sanitizer build starting on two cores of a machine at load 80 took more than a minute to show
// its status item.
constexpr int kStartWaitMs = 120000;

// The panel side of the tray protocol, as a desktop's panel runs it: a StatusNotifierWatcher on the
// session bus that items register with, and that says a host is there to show them.
class TrayWatcher final : public QDBusVirtualObject
{
public:
    // Filled by handleMessage as the event loop delivers calls, in order of arrival. The test
    // takes the first entry as the program's item.
    QStringList registered;

    // Only describes the interface. The calls are answered in handleMessage, so the two have to be
    // kept in step by hand.
    QString introspect(const QString &) const override
    {
        return u"<interface name=\"org.kde.StatusNotifierWatcher\">"
               "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
               "direction=\"in\"/></method>"
               "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
               "direction=\"in\"/></method>"
               "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
               "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
               "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
               "</interface>"_s;
    }

    // Returning true tells Qt that the message was dealt with; after false Qt answers the caller
    // with an error. A host's registration gets its reply but is not recorded, and neither is an
    // item that sends no argument.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == u"RegisterStatusNotifierItem"_s
            || message.member() == u"RegisterStatusNotifierHost"_s) {
            if (message.member() == u"RegisterStatusNotifierItem"_s && !message.arguments().isEmpty())
                registered << message.arguments().at(0).toString();
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == u"org.freedesktop.DBus.Properties"_s && message.member() == u"Get"_s) {
            // Get carries the interface name first and the property name second. value(1) gives an
            // empty name when the argument is absent, where at(1) would be out of range.
            const QString property = message.arguments().value(1).toString();
            QVariant value;
            if (property == u"IsStatusNotifierHostRegistered"_s)
                value = true;
            else if (property == u"ProtocolVersion"_s)
                value = 0;
            else if (property == u"RegisteredStatusNotifierItems"_s)
                value = registered;
            // The reply to Get is declared as a variant, hence the wrapping. A bare bool would go
            // out as a plain boolean and not match what the caller expects.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        return false;
    }
};

// One line of the exported menu.
struct MenuLine
{
    // The exporter's own number for the line, which click() sends back. It is not the position in
    // the list.
    int id = 0;
    QString label;
    bool enabled = true;
    bool visible = true;
    bool separator = false;
};

// Flattens the menu tree depth first into one list. A node is a structure of id, properties and an
// array of children, and each child has the same shape. The root is the menu itself and is left
// out, so a root with eleven lines gives a list of eleven.
void readLayout(const QDBusArgument &argument, QList<MenuLine> &lines, bool root)
{
    MenuLine line;
    QVariantMap properties;
    argument.beginStructure();
    // The argument is read strictly forward, so id, properties and children have to be taken in
    // the order in which they were sent.
    argument >> line.id >> properties;
    line.label = properties.value(u"label"_s).toString();
    // The menu protocol lets an exporter leave out properties that have their default value. An
    // absent enabled or visible therefore means true, and an absent type means an ordinary line.
    line.enabled = properties.value(u"enabled"_s, true).toBool();
    line.visible = properties.value(u"visible"_s, true).toBool();
    line.separator = properties.value(u"type"_s).toString() == u"separator"_s;
    if (!root)
        lines << line;
    argument.beginArray();
    while (!argument.atEnd()) {
        // Each child comes wrapped in a variant and has to be unwrapped before it can be read as a
        // node. Entries of a submenu would follow their parent in the list.
        QDBusVariant child;
        argument >> child;
        readLayout(child.variant().value<QDBusArgument>(), lines, false);
    }
    argument.endArray();
    argument.endStructure();
}

// What the running item shows, read over the bus as a panel reads it.
class TrayReader
{
public:
    explicit TrayReader(QString service)
        : m_service(std::move(service))
    { }

    // Gives an invalid value when the item answers with an error or not in time, which a caller
    // polling for a change sees as no match yet.
    QVariant property(const QString &name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            m_service, u"/StatusNotifierItem"_s, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get.setArguments({u"org.kde.StatusNotifierItem"_s, name});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::BlockWithGui, kBusAnswerMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // The tooltip's title.
    QString toolTip() const
    {
        const QDBusArgument argument = property(u"ToolTip"_s).value<QDBusArgument>();
        QString iconName;
        QString title;
        QString text;
        argument.beginStructure();
        argument >> iconName;
        // The pictures are read only to get past them: the title comes after the array and cannot
        // be reached without walking through it.
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray pixels;
            argument.beginStructure();
            argument >> width >> height >> pixels;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title >> text;
        argument.endStructure();
        return title;
    }

    // The item itself says where its menu is exported, so the path is asked for on each use and
    // not assumed.
    QString menuPath() const { return property(u"Menu"_s).value<QDBusObjectPath>().path(); }

    QList<MenuLine> menu() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_service, menuPath(), u"com.canonical.dbusmenu"_s, u"GetLayout"_s);
        // Parent 0 is the root, depth -1 asks for the whole tree, and the empty list asks for all
        // properties.
        call.setArguments({0, -1, QStringList()});
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, kBusAnswerMs);
        QList<MenuLine> lines;
        // The answer holds a revision number and then the layout, hence index 1. On failure the
        // list stays empty, so a caller can simply poll until the expected number of lines is
        // there.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            readLayout(reply.arguments().at(1).value<QDBusArgument>(), lines, true);
        return lines;
    }

    // A left click on the icon, as the panel reports it.
    bool activate() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_service, u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s, u"Activate"_s);
        // The two numbers are the screen position of the click.
        call.setArguments({10, 10});
        // True says only that the call was answered. Whether a window opened has to be checked
        // separately.
        return QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, kBusAnswerMs).type()
            == QDBusMessage::ReplyMessage;
    }

    bool click(int id) const
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(m_service, menuPath(), u"com.canonical.dbusmenu"_s, u"Event"_s);
        // The protocol wants the id, the event's name, a variant with data and an unsigned
        // timestamp. The 0u keeps the last one unsigned, as a plain 0 would be sent as a signed
        // integer.
        call.setArguments({id, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u});
        return QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, kBusAnswerMs).type()
            == QDBusMessage::ReplyMessage;
    }

private:
    QString m_service;
};

QString trayLog(const QString &path)
{
    // Reads the whole file anew on each call. A log that cannot be opened yet reads as empty, so
    // polling may begin before the program has written anything.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The id of a window with that title on the session's display, once one shows.
std::optional<QByteArray> waitForWindow(X11Session &session, const QString &title)
{
    std::optional<QByteArray> found;
    const bool shown = waitUntil(
        [&] {
            // xdotool takes the name as a regular expression. The anchors keep a longer title from
            // matching, and the title goes in unescaped, so it should hold no special characters.
            found = session.run(
                u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^"_s + title + u"$"_s});
            return found && !found->trimmed().isEmpty();
        },
        X11Session::kWaitMs);
    // After a timeout found may still hold the empty output of the last try, so it is not passed
    // on.
    return shown ? found : std::nullopt;
}

TEST(StatusItemProcessTest, ThePanelReadsTheMenuAScriptSwitchesTheModeAndQuitIsFinal)
{
    if (const QString missing = X11Session::missingTool({u"Xvfb"_s, u"openbox"_s, u"dbus-send"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (qEnvironmentVariable("BREVANE_KEYRING_UP") != u"1"_s)
        GTEST_SKIP() << "needs the test session's keyring (run through tests/harness/with_services.sh)";
    ASSERT_TRUE(QFileInfo(kTrayBinary).isExecutable());
    const RealApplicationLocks locks;
    ASSERT_TRUE(locks.acquired());
    QDBusConnection bus = QDBusConnection::sessionBus();
    TrayWatcher watcher;
    ASSERT_TRUE(bus.registerService(kWatcherService)) << "another tray watcher runs on the test bus";
    ASSERT_TRUE(bus.registerVirtualObject(kWatcherPath, &watcher));
    // Guards and objects go in reverse order at the end of the test: the program is stopped first,
    // then the display goes, then this guard takes the watcher off the bus, and only after that is
    // the watcher destroyed.
    const auto unregister = qScopeGuard([&] {
        bus.unregisterObject(kWatcherPath);
        bus.unregisterService(kWatcherService);
    });

    const TempHome home;
    X11Session session;
    ASSERT_TRUE(session.start()) << "Xvfb and openbox did not come up";
    const QString log = home.path() + u"/brevane.log"_s;
    QProcess brevane;
    QProcessEnvironment environment = session.environment();
    // A platform chosen for the test run, such as offscreen, would be inherited by the program.
    // Without the variable Qt picks one for the display it is given.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    brevane.setProcessEnvironment(environment);
    brevane.setStandardOutputFile(QProcess::nullDevice());
    // A file, not a pipe, so that the log can be read again and again while the program is still
    // running.
    brevane.setStandardErrorFile(log);
    brevane.start(kTrayBinary, {});
    const auto stop = qScopeGuard([&] {
        // After a passed test the program has already quit by itself, so this matters only when an
        // assertion ended the test early.
        if (brevane.state() != QProcess::NotRunning) {
            brevane.kill();
            brevane.waitForFinished(5000);
        }
    });
    // A function, so that the log is read at the moment a check fails and shows what was written
    // up to then.
    const auto diagnostics = [&] { return trayLog(log).toStdString(); };
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, kStartWaitMs)) << diagnostics();
    const TrayReader tray(watcher.registered.first());

    QList<MenuLine> menu;
    // The assignment inside the condition keeps the last reading, which the failure message and
    // the loop below use. Eleven is nine lines and two separators, with the hidden line counted.
    ASSERT_TRUE(waitUntil([&] { return (menu = tray.menu()).size() == 11; }, X11Session::kWaitMs))
        << menu.size() << " lines\n"
        << diagnostics();
    struct Expected
    {
        QString label;
        bool enabled;
        bool separator;
        bool visible = true;
    };
    const QList<Expected> expected = {
        {u"Everything gets through"_s, false, false},
        {u"Set up a Focus…"_s, true, false},
        {{}, true, true},
        {u"Recent Notifications…"_s, true, false},
        {u"Brevane Preferences…"_s, true, false},
        {u"Setup Guide…"_s, true, false},
        {u"Focus Settings…"_s, true, false, false},
        {u"Check for Updates…"_s, true, false},
        {{}, true, true},
        {u"Brevane " BREVANE_VERSION ""_s, false, false},
        {u"Quit Brevane"_s, true, false},
    };
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].separator, expected[i].separator);
        EXPECT_EQ(menu[i].visible, expected[i].visible);
        if (expected[i].separator)
            continue;
        EXPECT_EQ(menu[i].label, expected[i].label);
        // A hidden line also reads as disabled: Qt disables an action it hides.
        if (expected[i].visible)
            EXPECT_EQ(menu[i].enabled, expected[i].enabled);
    }
    EXPECT_EQ(tray.toolTip(), u"Brevane"_s);

    // A script applies the filter as a Focus would.
    QProcess send;
    // With --print-reply the command waits for the answer, so a refused call shows in its exit
    // code.
    send.start(u"dbus-send"_s,
        {u"--session"_s, u"--print-reply"_s, u"--dest=com.brevane.FocusFilter"_s,
            u"/com/brevane/FocusFilter"_s, u"com.brevane.FocusFilter1.Apply"_s, u"string:silent"_s,
            u"string:Work"_s});
    ASSERT_TRUE(send.waitForFinished(60000));
    ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString() << diagnostics();
    // Polled, not read once, so the item has time to show the new state after the call has
    // returned.
    EXPECT_TRUE(waitUntil([&] { return tray.toolTip() == u"Nothing gets through (Work Focus)"_s; }, 60000))
        << tray.toolTip().toStdString();
    EXPECT_FALSE(trayLog(log).contains(u"No Icon set"_s)) << "the item shows once it has its icon";

    ASSERT_TRUE(tray.activate());
    const std::optional<QByteArray> preferences = waitForWindow(session, u"Brevane Preferences"_s);
    EXPECT_TRUE(preferences.has_value()) << "a left click opens Preferences\n" << diagnostics();
    // The earlier list is a snapshot from before the filter, so the menu is fetched again. Hidden
    // lines stay in the layout, which keeps the size at 11 and the positions used below valid.
    menu = tray.menu();
    ASSERT_EQ(menu.size(), 11);
    EXPECT_EQ(menu[0].label, u"Nothing gets through · Work Focus"_s);
    EXPECT_FALSE(menu[1].visible) << "the setup line goes once a filter was used";
    EXPECT_TRUE(menu[6].visible) << "and Focus Settings… takes its place";

    ASSERT_TRUE(tray.click(menu[10].id));
    ASSERT_TRUE(brevane.waitForFinished(X11Session::kWaitMs)) << diagnostics();
    // Checked beside the exit code because after a crash the code alone means nothing.
    EXPECT_EQ(brevane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(brevane.exitCode(), 0) << diagnostics();
    // Read once the process has ended, so that what it stored on its way out is in the file. The
    // text tells a quit from the menu apart from other ways of ending.
    const UserDefaults defaults(Paths::userDefaultsFile());
    EXPECT_EQ(defaults.stringValue(u"lastTerminationIntent"_s), u"deliberate: Quit menu item"_s);
}

// Stock GNOME or a bare window manager: no tray shows the item. The log says how to reach Brevane,
// and one of those ways, brevane://history, opens the history window in the running copy.
TEST(StatusItemProcessTest, WithoutATrayTheLogSaysHowToReachBrevane)
{
    if (const QString missing = X11Session::missingTool({u"Xvfb"_s, u"openbox"_s, u"xdotool"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (qEnvironmentVariable("BREVANE_KEYRING_UP") != u"1"_s)
        GTEST_SKIP() << "needs the test session's keyring (run through tests/harness/with_services.sh)";
    ASSERT_TRUE(QFileInfo(kTrayBinary).isExecutable());
    const RealApplicationLocks locks;
    ASSERT_TRUE(locks.acquired());
    // The reverse of the first test's condition: with a watcher on the bus the awaited log line
    // would not come, so the test stops here and not after the long wait.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcherService))
        << "a tray watcher runs on the test bus";

    const TempHome home;
    X11Session session;
    ASSERT_TRUE(session.start()) << "Xvfb and openbox did not come up";
    const QString log = home.path() + u"/brevane.log"_s;
    QProcessEnvironment environment = session.environment();
    environment.remove(u"QT_QPA_PLATFORM"_s);
    QProcess brevane;
    brevane.setProcessEnvironment(environment);
    brevane.setStandardOutputFile(QProcess::nullDevice());
    brevane.setStandardErrorFile(log);
    brevane.start(kTrayBinary, {});
    // Nothing in this test asks the program to quit, so here the guard is the normal way it ends.
    const auto stop = qScopeGuard([&] {
        if (brevane.state() != QProcess::NotRunning) {
            brevane.kill();
            brevane.waitForFinished(5000);
        }
    });
    const auto diagnostics = [&] { return trayLog(log).toStdString(); };
    const QString line = u"Brevane: no tray on this desktop shows status icons; to reach Brevane, move the "
                         u"pointer to the top centre of the screen (the panel's gear opens Preferences), or "
                         u"run xdg-open brevane://preferences or xdg-open brevane://history"_s;
    ASSERT_TRUE(waitUntil([&] { return trayLog(log).contains(line); }, kStartWaitMs)) << diagnostics();
    EXPECT_FALSE(trayLog(log).contains(u"No Icon set"_s)) << diagnostics();

    QProcess second;
    // The same environment as the first copy, so both share the display and the home directory.
    second.setProcessEnvironment(environment);
    second.setStandardOutputFile(QProcess::nullDevice());
    second.setStandardErrorFile(QProcess::nullDevice());
    second.start(kTrayBinary, {u"brevane://history"_s});
    // The second copy has to end by itself while the first goes on running. A copy that stayed
    // open would fail here.
    ASSERT_TRUE(second.waitForFinished(X11Session::kWaitMs));
    // The second copy is gone by now, so a window still showing belongs to the first one, which
    // must have received the link.
    EXPECT_TRUE(waitForWindow(session, u"Recent Notifications"_s).has_value()) << diagnostics();
}

} // namespace
} // namespace brevane

/*
 * Brings up an Xvfb server and, unless told not to, openbox for one test, then reruns that test in
 * a child process that draws there. A successful start() leaves the display name in m_display, and
 * environment() hands it as DISPLAY to what spawn(), run() and the child launch, so start() comes
 * first. Spawned processes are kept in the order they were started and stopped in reverse, which
 * keeps the server alive until its clients have gone. runOnAnX11Display() joins the steps: the
 * parent process prepares the display, while the child skips all of that and just draws.
 */
#include "tests/fakes/x11_session.h"

#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/test_child.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cstdlib>
#include <utility>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace brevane {

using namespace Qt::StringLiterals;

X11Session::~X11Session()
{
    stopAll();
}

QString X11Session::missingTool(const QStringList &tools)
{
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return {};
}

namespace {

// The state is asked first, since an exit status and an exit code describe only a process that has
// ended.
QString howItStands(const QProcess &process)
{
    if (process.state() != QProcess::NotRunning)
        return u"still running"_s;
    if (process.exitStatus() == QProcess::CrashExit)
        return u"crashed"_s;
    return u"exited with code %1"_s.arg(process.exitCode());
}

} // namespace

bool X11Session::start(QSize screen, bool withWindowManager)
{
    const QString geometry = u"%1x%2x24"_s.arg(screen.width()).arg(screen.height());
    // A random display number far from the low ones: tests run in parallel, and
    // a number a stopped session freed must not be taken at once by the next
    // session, or "the display went away" would find a new display there.
    QByteArray number;
    // Points at a process held on the heap by m_processes, so it stays valid as later spawns grow
    // that list.
    QProcess *server = nullptr;
    for (int attempt = 0; attempt < 5 && !number.endsWith('\n'); ++attempt) {
        const QString display = u":%1"_s.arg(1000 + QRandomGenerator::global()->bounded(30000));
        // With "-displayfd 1" the server reports on its standard output, which spawn() leaves
        // readable. DISPLAY is still empty in its environment, as m_display is set only after the
        // report.
        server = &spawn(u"Xvfb"_s,
            {display, u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, geometry, u"-nolisten"_s, u"tcp"_s});
        // The server writes its display number once it accepts connections;
        // it ends at once when that number is taken.
        number.clear();
        (void)waitUntil(
            [&] {
                // The number may arrive in pieces; the newline marks it as whole.
                number += server->readAllStandardOutput();
                return number.endsWith('\n') || server->state() == QProcess::NotRunning;
            },
            kStartWaitMs);
        // Another number only for a server that gave up on this one.
        if (server->state() != QProcess::NotRunning)
            break;
    }
    if (!number.endsWith('\n')) {
        m_startFailure = u"Xvfb reported no display (the last try: %1)"_s.arg(howItStands(*server));
        return false;
    }
    // A report of "12345" and a newline becomes ":12345".
    m_display = ':' + number.trimmed();
    if (!withWindowManager)
        return true;
    // Listening before the window manager starts, so that its check window going up is not missed.
    const Xcb::Display display = Xcb::connect(m_display);
    if (!display.connection) {
        m_startFailure = u"no connection to Xvfb on %1 (Xvfb %2)"_s.arg(
            QString::fromLatin1(m_display), howItStands(*server));
        return false;
    }
    // Owns the connection from here on, so each return below disconnects it.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        display.connection, &xcb_disconnect);
    // The 0 has the server create the atom if nobody has yet, which matters as openbox is not
    // running at this point. 24 is the length of the name.
    const Xcb::Reply<xcb_intern_atom_reply_t> check = Xcb::take(display.connection, xcb_intern_atom_reply,
        xcb_intern_atom(display.connection, 0, 24, "_NET_SUPPORTING_WM_CHECK"));
    // Asks for property news on the root window, where the window manager announces itself.
    const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(display.connection, display.root, XCB_CW_EVENT_MASK, &propertyChanges);
    QProcess &manager = spawn(u"openbox"_s, {u"--sm-disable"_s});
    // Ready once the window manager has put its check window up: the server tells of the root's
    // property as it changes, read again only then.
    bool changed = true;
    // One 32-bit unit is asked for, so a property that is set gives 4 bytes and a missing one
    // gives 0.
    const auto checkWindowUp = [&] {
        const Xcb::Reply<xcb_get_property_reply_t> property =
            Xcb::take(display.connection, xcb_get_property_reply,
                xcb_get_property(display.connection, 0, display.root, check ? check->atom : XCB_ATOM_NONE,
                    XCB_ATOM_WINDOW, 0, 1));
        return property && xcb_get_property_value_length(property.get()) == 4;
    };
    // Nothing is connected to it: it lets traffic from the server wake the Qt event loop. Declared
    // after the connection, it goes before its socket is closed.
    QSocketNotifier events(xcb_get_file_descriptor(display.connection), QSocketNotifier::Read);
    const bool up = check
        && waitUntil(
            [&] {
                while (xcb_generic_event_t *event = xcb_poll_for_event(display.connection)) {
                    // The mask drops the top bit, which marks events sent by another client.
                    changed = changed || (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
                    std::free(event);
                }
                // True here only ends the wait early, it does not mean success; the checks after
                // the wait tell the two apart.
                if (manager.state() == QProcess::NotRunning || xcb_connection_has_error(display.connection))
                    return true;
                // The flag is cleared before the property is read, so a change that comes during
                // the read is still queued as an event and leads to another read.
                if (!std::exchange(changed, false))
                    return false;
                return checkWindowUp();
            },
            kStartWaitMs);
    if (!up || manager.state() == QProcess::NotRunning || !checkWindowUp()) {
        m_startFailure = u"openbox did not come up on %1 (openbox %2, Xvfb %3)"_s.arg(
            QString::fromLatin1(m_display), howItStands(manager), howItStands(*server));
        return false;
    }
    return true;
}

QProcessEnvironment X11Session::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, QString::fromLatin1(m_display));
    return environment;
}

// The result of the wait is not reported: a program that could not start shows up as not running.
// The reference stays good until the session goes, since the list owns each process through a
// pointer.
QProcess &X11Session::spawn(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    process->waitForStarted(kWaitMs);
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

// A time-out, a program that could not start, a crash and a non-zero exit code all give none,
// whatever was printed before.
std::optional<QByteArray> X11Session::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitMs)) {
        stop(process);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// The entries stay in the list, so references from spawn() remain valid afterwards, and the
// destructor passes the same processes to stop() once more.
void X11Session::stopAll()
{
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        stop(**it);
}

bool X11Session::isTestChild()
{
    return brevane::isTestChild();
}

void X11Session::runCurrentTestInAChild()
{
    // A copy: the switch to xcb applies to the child, and this process keeps its own platform.
    QProcessEnvironment childEnvironment = environment();
    childEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    brevane::runCurrentTestInAChild(childEnvironment, kChildWaitMs);
}

void X11Session::stop(QProcess &process)
{
    stopProcess(process);
}

void runOnAnX11Display(const std::function<void()> &draw, const QStringList &tools,
    const std::function<void(X11Session &)> &prepare, QSize screen)
{
    // Asked before anything else, or the child would bring up a display and a child of its own.
    if (X11Session::isTestChild()) {
        draw();
        // What the views let go of goes too, so that the child ends with nothing left over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return;
    }
    if (const QString missing = X11Session::missingTool(QStringList {u"Xvfb"_s, u"openbox"_s} + tools);
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    // Declared before the session, so it is still there while the session's processes are being
    // stopped.
    const TempHome home;
    X11Session session;
    ASSERT_TRUE(session.start(screen)) << session.startFailure().toStdString();
    if (prepare) {
        prepare(session);
        // A fatal assertion inside `prepare` returns from `prepare` alone, so it has to be looked
        // for here.
        if (::testing::Test::HasFatalFailure())
            return;
    }
    session.runCurrentTestInAChild();
}

} // namespace brevane

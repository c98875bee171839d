/*
 * Brings up a nested desktop for a test in layers: an outer X display, a compositor or GNOME Shell
 * on it, then a check that X11 clients get an answer. start() branches on the kind and fills in
 * the display names, the runtime folder and the X authority file; x11Environment() and
 * waylandEnvironment() build client environments from these, so they are of use only after a
 * successful start. For mutter and sway, X11 display names are read out of the compositor's log;
 * for the GNOME kinds they come from the session object. A step that fails leaves its reason in
 * m_failure, and the destructor takes down what had started, clients first.
 */
#include "tests/fakes/nested_compositor.h"

#include "tests/fakes/main_queue_pump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

using namespace Qt::StringLiterals;

// The unprivileged account a root test runs sway as.
constexpr uid_t kNobody = 65534;

// A process group of its own, so that stopping it stops what it started
// (XWayland, the bus of a session) with it.
void startInItsOwnGroup(QProcess &process)
{
    // Runs in the child between fork and exec, so it must be set before start(). The child leads a
    // new group whose id is its own pid, which is what lets stopGroup() signal the group by the
    // negated pid.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// Only for processes prepared by startInItsOwnGroup(): the negated pid of another would not name
// its group. SIGTERM gets ten seconds to work before SIGKILL follows.
void stopGroup(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Taken before the waits: processId() is 0 once the process has finished, and kill() with 0
    // would signal the test's own group.
    const auto group = pid_t(process.processId());
    ::kill(-group, SIGTERM);
    if (!process.waitForFinished(10000)) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(10000);
    }
    // What it started may outlive it a moment: the group goes as a whole.
    ::kill(-group, SIGKILL);
}

// A file that cannot be opened reads as empty, so a log not yet written simply lacks the line
// looked for.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

NestedCompositor::NestedCompositor(Kind kind)
    : m_kind(kind)
{ }

NestedCompositor::~NestedCompositor()
{
    // Clients stop while their compositor still runs. m_compositor is null for the GNOME kinds and
    // after a start() that failed early.
    for (const std::unique_ptr<QProcess> &client : m_clients)
        stopGroup(*client);
    if (m_compositor)
        stopGroup(*m_compositor);
    // Reset by hand: the outer display is stopped in this body, before members are destroyed, and
    // GNOME Shell must be gone by then.
    m_gnome.reset();
    m_outer.stopAll();
}

// For mutter and sway this is also the program name that missing() looks up, so those two strings
// must stay the names of the executables.
QString NestedCompositor::name(Kind kind)
{
    switch (kind) {
    case Kind::mutter:
        return u"mutter"_s;
    case Kind::sway:
        return u"sway"_s;
    case Kind::gnomeShell:
        return u"gnome_shell"_s;
    case Kind::gnomeShellOnX11:
        return u"gnome_shell_x11"_s;
    }
    return {};
}

QString NestedCompositor::missing(Kind kind)
{
    if (kind == Kind::gnomeShell || kind == Kind::gnomeShellOnX11) {
        const QString gnome = GnomeShellSession::missing(
            kind == Kind::gnomeShell ? GnomeShellSession::Kind::nestedWayland : GnomeShellSession::Kind::x11);
        // The tools for the outer display and the probes are looked for only once GNOME's own
        // needs are met, so one reason comes back at a time.
        return gnome.isEmpty() ? X11Session::missingTool({u"Xvfb"_s, u"xdotool"_s, u"xprop"_s, u"stdbuf"_s})
                               : gnome;
    }
    QStringList tools = {u"Xvfb"_s, u"Xwayland"_s, u"xdotool"_s, u"xdpyinfo"_s, u"stdbuf"_s, name(kind)};
    // mutter is started through dbus-run-session; setpriv and xhost serve the root path of
    // start().
    tools << (kind == Kind::mutter ? QStringList {u"dbus-run-session"_s}
                                   : QStringList {u"setpriv"_s, u"xhost"_s});
    return X11Session::missingTool(tools);
}

QString NestedCompositor::log() const
{
    if (m_gnome)
        return m_gnome->log();
    return readText(m_dir.filePath(u"compositor.log"_s));
}

bool NestedCompositor::waitForLog(const QString &line)
{
    // The wait also ends when the compositor exits, so a failed launch does not use up kWaitMs.
    // The log is therefore read once more: only the line itself counts as success, even if the
    // compositor wrote it just before exiting.
    return waitUntil(
               [&] { return log().contains(line) || m_compositor->state() == QProcess::NotRunning; }, kWaitMs)
        && log().contains(line);
}

bool NestedCompositor::start(QSize output, int outputs)
{
    if (!m_dir.isValid()) {
        m_failure = u"no temporary folder"_s;
        return false;
    }
    // The GNOME kinds get a single output; `outputs` is not passed on.
    if (m_kind == Kind::gnomeShell || m_kind == Kind::gnomeShellOnX11)
        return startGnome(output);
    // The outputs lie side by side, so the outer screen holds their summed width: two of 1512x982
    // need 3024x982.
    if (!m_outer.start(QSize(output.width() * outputs, output.height()), false)) {
        m_failure = u"the outer display: "_s + m_outer.startFailure();
        return false;
    }
    const bool asNobody = m_kind == Kind::sway && ::geteuid() == 0;
    m_runtime = m_dir.filePath(u"run"_s);
    const QString home = m_dir.filePath(u"home"_s);
    QDir().mkpath(m_runtime);
    QDir().mkpath(home);
    ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
    // The temporary folder itself changes owner too: it is open to its owner only, and nobody
    // could not pass through it to the folders inside.
    if (asNobody) {
        for (const QString &path : {m_dir.path(), m_runtime, home})
            ::chown(QFile::encodeName(path).constData(), kNobody, kNobody);
    }

    QProcessEnvironment environment = m_outer.environment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
    // A Wayland display inherited from the session the test runs in must not draw the compositor
    // or its helpers there.
    environment.remove(u"WAYLAND_DISPLAY"_s);
    m_compositor = std::make_unique<QProcess>();
    m_compositor->setStandardOutputFile(m_dir.filePath(u"compositor.log"_s));
    // Both streams end up in the one file that waitForLog() searches, whichever of them a line is
    // written to.
    m_compositor->setProcessChannelMode(QProcess::MergedChannels);
    startInItsOwnGroup(*m_compositor);
    if (m_kind == Kind::mutter) {
        // This name is chosen here and given on the command line, so only the X11 display has to
        // be found in the log.
        m_waylandDisplay = u"wayland-nested"_s;
        environment.insert(u"MUTTER_DEBUG_DUMMY_MODE_SPECS"_s,
            QString::number(output.width()) + u'x' + QString::number(output.height()));
        environment.insert(u"MUTTER_DEBUG_NUM_DUMMY_MONITORS"_s, QString::number(outputs));
        m_compositor->setProcessEnvironment(environment);
        // dbus-run-session leads the process group, so stopping it takes the bus and mutter along.
        m_compositor->start(u"dbus-run-session"_s,
            {u"--"_s, u"mutter"_s, u"--nested"_s, u"--wayland"_s,
                u"--wayland-display="_s + m_waylandDisplay});
        if (!waitForLog(u"Using public X11 display"_s)) {
            m_failure = u"mutter never named its X11 display"_s;
            return false;
        }
        // "Using public X11 display :1" gives ":1", colon included, as DISPLAY wants it. Without a
        // match the capture is empty and the check further down fails the start.
        const QRegularExpressionMatch match =
            QRegularExpression(u"Using public X11 display (:\\d+)"_s).match(log());
        m_xwayland = match.captured(1).toLatin1();
        // The file name begins with a dot, so entryList() finds it only with QDir::Hidden; its
        // ending varies, hence the pattern. x11Environment() passes the path on as XAUTHORITY.
        const QStringList auth =
            QDir(m_runtime).entryList({u".mutter-Xwaylandauth.*"_s}, QDir::Files | QDir::Hidden);
        if (!auth.isEmpty())
            m_xauthority = QDir(m_runtime).filePath(auth.first());
    } else {
        const QString config = m_dir.filePath(u"sway.config"_s);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            m_failure = u"sway's configuration could not be written"_s;
            return false;
        }
        // No borders and no bar: a tiled client covers the whole output.
        file.write(QStringLiteral("xwayland force\n"
                                  "default_border none\n"
                                  "default_floating_border none\n"
                                  "output * resolution %1x%2 bg #203040 solid_color\n")
                       .arg(output.width())
                       .arg(output.height())
                       .toUtf8());
        // Closed before sway starts, so that the buffered text is on disk when sway reads it.
        file.close();
        // In a root test the file belongs to root while sway runs as nobody, so others need read
        // access.
        QFile::setPermissions(
            config, QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        environment.insert(u"HOME"_s, home);
        // The x11 backend makes each output a window on the outer display, and pixman renders in
        // software, so no GPU is needed.
        environment.insert(u"WLR_BACKENDS"_s, u"x11"_s);
        environment.insert(u"WLR_RENDERER"_s, u"pixman"_s);
        environment.insert(u"WLR_X11_OUTPUTS"_s, QString::number(outputs));
        m_compositor->setProcessEnvironment(environment);
        QStringList arguments = {u"-d"_s, u"-c"_s, config};
        if (asNobody) {
            arguments.prepend(u"sway"_s);
            // The command becomes setpriv, its three options, then "sway -d -c" and the
            // configuration. setpriv replaces itself with sway, so the pid and the group stay the
            // ones stopGroup() knows.
            arguments = QStringList {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s} + arguments;
            m_compositor->start(u"setpriv"_s, arguments);
        } else {
            m_compositor->start(u"sway"_s, arguments);
        }
        if (!waitForLog(u"Xserver is ready"_s)) {
            m_failure = u"sway's XWayland never became ready"_s;
            return false;
        }
        // Both names come from one reading, taken after the ready line: "Running compositor on
        // wayland display 'wayland-1'" gives "wayland-1".
        const QString text = log();
        m_xwayland = QRegularExpression(u"Starting Xwayland on (:\\d+)"_s).match(text).captured(1).toLatin1();
        m_waylandDisplay =
            QRegularExpression(u"Running compositor on wayland display '([^']+)'"_s).match(text).captured(1);
    }
    if (m_xwayland.isEmpty() || m_waylandDisplay.isEmpty()) {
        m_failure = u"no XWayland or Wayland display in the log"_s;
        return false;
    }
    if (asNobody) {
        // XWayland lets in only the user who runs the compositor, until that user lets root in.
        QProcess grant;
        // A copy pointed at XWayland, because `environment` was made for the outer display.
        QProcessEnvironment grantEnvironment = environment;
        grantEnvironment.insert(u"DISPLAY"_s, QString::fromLatin1(m_xwayland));
        grant.setProcessEnvironment(grantEnvironment);
        grant.start(u"setpriv"_s,
            {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"xhost"_s,
                u"+si:localuser:root"_s});
        // waitForFinished() is false on a timeout and also when setpriv could not be started.
        if (!grant.waitForFinished(kWaitMs) || grant.exitCode() != 0) {
            m_failure =
                u"XWayland did not let the test in: "_s + QString::fromUtf8(grant.readAllStandardError());
            return false;
        }
    }
    // XWayland answers once it is up (mutter starts it for its first client).
    const bool answers = waitUntil(
        [&] {
            // Each attempt runs a new xdpyinfo in the very environment the test's clients get, so
            // exit code 0 proves the display and the access to it together. In a root test the
            // grant above has to come first.
            QProcess probe;
            probe.setProcessEnvironment(x11Environment());
            probe.setStandardOutputFile(QProcess::nullDevice());
            probe.setStandardErrorFile(QProcess::nullDevice());
            probe.start(u"xdpyinfo"_s, {});
            return probe.waitForFinished(kWaitMs) && probe.exitCode() == 0;
        },
        kWaitMs);
    if (!answers)
        m_failure = u"XWayland never answered"_s;
    return answers;
}

bool NestedCompositor::startGnome(QSize output)
{
    if (!m_outer.start(output, false)) {
        m_failure = u"the outer display: "_s + m_outer.startFailure();
        return false;
    }
    // From here on m_gnome is set, and log() and x11Environment() answer from the session.
    m_gnome = std::make_unique<GnomeShellSession>();
    const bool nested = m_kind == Kind::gnomeShell;
    if (!m_gnome->start(nested ? GnomeShellSession::Kind::nestedWayland : GnomeShellSession::Kind::x11,
            m_outer.display())) {
        m_failure = u"GNOME Shell: "_s + m_gnome->failure();
        return false;
    }
    m_xwayland = m_gnome->xDisplay();
    m_xauthority = m_gnome->xAuthority();
    if (nested) {
        m_waylandDisplay = m_gnome->waylandDisplay();
        // The runtime folder is the one that holds the socket: "/tmp/a/wayland-0" gives "/tmp/a".
        // On X11 both members stay empty.
        m_runtime = QFileInfo(m_waylandDisplay).path();
    }
    // Up once its bar is: X11 clients see the work area begin below it.
    static const QRegularExpression workArea(u"_NET_WORKAREA\\(CARDINAL\\) = -?\\d+, (\\d+),"_s);
    const bool barUp = waitUntil(
        [&] {
            QProcess xprop;
            xprop.setProcessEnvironment(x11Environment());
            xprop.start(u"xprop"_s, {u"-root"_s, u"_NET_WORKAREA"_s});
            xprop.waitForFinished(kWaitMs);
            // The second number is the top edge of the work area: "= 0, 32, 1512, 950" gives 32. A
            // missing property or an edge of 0 leaves 0, and the wait goes on.
            m_topBar = workArea.match(QString::fromLatin1(xprop.readAllStandardOutput())).captured(1).toInt();
            return m_topBar > 0;
        },
        GnomeShellSession::kStartWaitMs);
    if (!barUp) {
        m_failure = u"GNOME's bar never reserved its strip"_s;
        return false;
    }
    // It starts in its overview; Escape leaves it.
    const bool desktop = waitUntil(
        [&] {
            if (m_gnome->overviewActive() == false)
                return true;
            // On the default 1512x982 output this is near the middle. The round still returns
            // false after the key: only a later look at the overview's state ends the wait, and a
            // key press that came too early is repeated.
            m_outer.run(u"xdotool"_s, {u"mousemove"_s, u"756"_s, u"500"_s});
            m_outer.run(u"xdotool"_s, {u"key"_s, u"Escape"_s});
            return false;
        },
        GnomeShellSession::kStartWaitMs);
    if (!desktop)
        m_failure = u"GNOME Shell never left its overview"_s;
    return desktop;
}

QProcessEnvironment NestedCompositor::x11Environment() const
{
    if (m_gnome)
        return m_gnome->clientEnvironment(QProcessEnvironment::systemEnvironment());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, QString::fromLatin1(m_xwayland));
    if (!m_xauthority.isEmpty())
        environment.insert(u"XAUTHORITY"_s, m_xauthority);
    // Toolkits that prefer Wayland would otherwise connect to the desktop the test was started
    // from.
    environment.remove(u"WAYLAND_DISPLAY"_s);
    return environment;
}

// Ask hasWayland() first: for gnomeShellOnX11 the runtime folder and the display name are empty.
// DISPLAY is removed so that a client which cannot reach Wayland fails instead of falling back to
// X11.
QProcessEnvironment NestedCompositor::waylandEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
    environment.insert(u"WAYLAND_DISPLAY"_s, m_waylandDisplay);
    environment.remove(u"DISPLAY"_s);
    return environment;
}

// The reference stays good until the compositor object is destroyed: the vector holds pointers, so
// its growth does not move the processes. A program that fails to start is not reported here; the
// returned process shows it.
QProcess &NestedCompositor::spawnWayland(
    const QString &program, const QStringList &arguments, const QString &outputFile)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(waylandEnvironment());
    process->setStandardOutputFile(outputFile);
    process->setStandardErrorFile(QProcess::nullDevice());
    startInItsOwnGroup(*process);
    // Output to a file is block buffered by the C library, and a test polling the file would see
    // lines late; -oL flushes at each line end.
    process->start(u"stdbuf"_s, QStringList {u"-oL"_s, program} + arguments);
    process->waitForStarted(kWaitMs);
    m_clients.push_back(std::move(process));
    return *m_clients.back();
}

} // namespace brevane

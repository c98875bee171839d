/*
 * Runs a private GNOME Shell for a test and tears it down again. start() fills a temporary folder
 * with a bus configuration and a script, hands it to an unprivileged user and launches the script
 * in its own process group. The nested session's X display and authority file, and later its
 * session bus, are found by searching /proc for processes that belong to that folder.
 * clientEnvironment() passes the display on to clients, and stop() relies on the process group,
 * the X lock files and the recorded bus pid.
 */
#include "tests/fakes/gnome_shell_session.h"

#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/x11_session.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <sys/types.h>

namespace brevane {

namespace {

using namespace Qt::StringLiterals;

// No account of its own: what it writes goes to the test's folder.
constexpr int kUser = 65534;

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// An unreadable file reads as empty, so callers treat a process that has gone, or a lock that is
// not there, like one that does not match.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The XWayland server started with an authority file under `runtime`: its display and that file.
std::optional<std::pair<QByteArray, QString>> xwaylandOf(const QString &runtime)
{
    const QStringList processes = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        // The kernel separates arguments with NUL bytes: "Xwayland", ":1", "-auth",
        // "/dir/runtime/file" gives display ":1". An empty read splits into a single empty element
        // and is skipped by the size check.
        const QList<QByteArray> arguments = readFile(u"/proc/"_s + pid + u"/cmdline"_s).split('\0');
        if (arguments.size() < 2 || !arguments.first().endsWith("Xwayland"))
            continue;
        const qsizetype auth = arguments.indexOf("-auth");
        if (auth < 0 || auth + 1 >= arguments.size())
            continue;
        const QString file = QString::fromLocal8Bit(arguments[auth + 1]);
        if (file.startsWith(runtime + u'/') && arguments[1].startsWith(':'))
            return std::pair(arguments[1], file);
    }
    return std::nullopt;
}

// The session bus of the shell whose runtime folder is `runtime`, from the shell's own environment.
QString sessionBusOf(const QString &runtime)
{
    const QStringList processes = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        if (!readFile(u"/proc/"_s + pid + u"/cmdline"_s).startsWith("gnome-shell"))
            continue;
        const QList<QByteArray> variables = readFile(u"/proc/"_s + pid + u"/environ"_s).split('\0');
        // Compared as a whole variable, so a longer path with the same beginning does not match.
        if (!variables.contains("XDG_RUNTIME_DIR=" + QFile::encodeName(runtime)))
            continue;
        for (const QByteArray &variable : variables) {
            // The address itself contains '=' signs, as in unix:path=..., so only the first one
            // ends the name.
            if (variable.startsWith("DBUS_SESSION_BUS_ADDRESS="))
                return QString::fromLocal8Bit(variable.mid(variable.indexOf('=') + 1));
        }
    }
    return {};
}

} // namespace

GnomeShellSession::~GnomeShellSession()
{
    // Done while m_dir still exists, since stop() reads the system bus's pid from it.
    stop();
}

QString GnomeShellSession::missing(Kind kind)
{
    QStringList tools = {
        u"gnome-shell"_s, u"unshare"_s, u"setpriv"_s, u"dbus-daemon"_s, u"dbus-run-session"_s};
    if (kind == Kind::nestedWayland)
        tools.append(u"Xwayland"_s);
    if (const QString tool = X11Session::missingTool(tools); !tool.isEmpty())
        return tool + u" is not installed"_s;
    if (!QFile::exists(u"/usr/share/dbus-1/session.conf"_s))
        return u"no session bus configuration to copy"_s;
    if (!QDir(u"/run/systemd"_s).exists())
        return u"no /run/systemd to hide"_s;
    return {};
}

bool GnomeShellSession::start(Kind kind, const QByteArray &display)
{
    const QString dir = m_dir.path();
    const QString runtime = dir + u"/runtime"_s;
    QDir().mkpath(dir + u"/home"_s);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The session bus's configuration as the system bus: the shell only needs someone to answer there.
    QByteArray config = readFile(u"/usr/share/dbus-1/session.conf"_s);
    config.replace("<type>session</type>", "<type>system</type>");
    // Each listen element is pointed at a socket in the session's folder, away from the machine's
    // own buses.
    config = QString::fromUtf8(config)
                 .replace(QRegularExpression(u"<listen>[^<]*</listen>"_s),
                     u"<listen>unix:path=%1/system_bus_socket</listen>"_s.arg(dir))
                 .toUtf8();
    const QByteArray command =
        kind == Kind::x11 ? "gnome-shell --x11 --replace" : "gnome-shell --nested --wayland";
    // $1 is the session's folder. The daemon writes its address and pid to descriptors 3 and 4,
    // redirected to files there: the script exports the address, and stop() later reads the pid.
    // The final exec leaves no extra shell waiting in between.
    const QByteArray script = "cd \"$1\"\n"
                              "dbus-daemon --config-file=\"$1/system.conf\" --fork --print-address=3 "
                              "--print-pid=4 3>\"$1/system-address\" 4>\"$1/system-pid\" || exit 1\n"
                              "export DBUS_SYSTEM_BUS_ADDRESS=\"$(head -n1 \"$1/system-address\")\"\n"
                              "export HOME=\"$1/home\" XDG_RUNTIME_DIR=\"$1/runtime\" DISPLAY=\""
        + display
        + "\"\n"
          "export XDG_CONFIG_HOME=\"$1/home/.config\" XDG_DATA_HOME=\"$1/home/.local/share\" "
          "XDG_CACHE_HOME=\"$1/home/.cache\"\n"
          "export MUTTER_DEBUG_DUMMY_MODE_SPECS=1512x982\n"
          "unset WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER\n"
          "exec dbus-run-session -- "
        + command + "\n";
    // replace() changes nothing when the element is not found, so the result is checked before it
    // is used.
    if (!config.contains("<type>system</type>") || !writeFile(dir + u"/system.conf"_s, config)
        || !writeFile(dir + u"/session.sh"_s, script)) {
        m_failure = u"could not write the session's files"_s;
        return false;
    }
    QProcess owner;
    // Comes after the folders and files above are made, so that all of them change hands; giving
    // them to another user takes root.
    owner.start(u"chown"_s, {u"-R"_s, u"%1:%1"_s.arg(kUser), dir});
    if (!owner.waitForFinished(X11Session::kWaitMs) || owner.exitCode() != 0) {
        m_failure = u"could not give the session's folder to its user"_s;
        return false;
    }
    m_process.setStandardOutputFile(dir + u"/gnome-shell.log"_s);
    m_process.setStandardErrorFile(dir + u"/gnome-shell.log"_s, QIODevice::Append);
    m_process.setStandardInputFile(QProcess::nullDevice());
    // A process group of its own, so that stop() reaches every process the session started.
    m_process.start(u"setsid"_s,
        {u"unshare"_s, u"-m"_s, u"sh"_s, u"-c"_s,
            u"mount -t tmpfs tmpfs /run/systemd && exec setpriv --reuid=%1 --regid=%1 --clear-groups sh \"$0/session.sh\" \"$0\""_s
                .arg(kUser),
            dir});
    // This tells only that setsid was launched; a later failure shows as the process ending, with
    // its output in the log.
    if (!m_process.waitForStarted(X11Session::kWaitMs)) {
        m_failure = u"could not start the session: "_s + m_process.errorString();
        return false;
    }
    // The display was there before the shell, so there is nothing to look up.
    if (kind == Kind::x11) {
        m_xDisplay = display;
        return true;
    }
    std::optional<std::pair<QByteArray, QString>> xwayland;
    // Gives up early when the session ends, and the second test then reports the failure because
    // no server was found.
    if (!waitUntil(
            [&] {
                xwayland = xwaylandOf(runtime);
                return xwayland.has_value() || m_process.state() == QProcess::NotRunning;
            },
            kStartWaitMs)
        || !xwayland) {
        m_failure = u"its XWayland did not start"_s;
        return false;
    }
    m_xDisplay = xwayland->first;
    m_xAuthority = xwayland->second;
    // Up once it answers.
    const QString socket = u"/tmp/.X11-unix/X"_s + QString::fromLatin1(m_xDisplay.mid(1));
    if (!waitUntil([&] { return QFile::exists(socket); }, kStartWaitMs)) {
        m_failure = u"its XWayland display has no socket"_s;
        return false;
    }
    return true;
}

QString GnomeShellSession::log() const
{
    return QString::fromUtf8(readFile(m_dir.path() + u"/gnome-shell.log"_s));
}

QProcessEnvironment GnomeShellSession::clientEnvironment(QProcessEnvironment base) const
{
    base.insert(u"DISPLAY"_s, QString::fromLatin1(m_xDisplay));
    // An inherited authority file would belong to another display.
    if (m_xAuthority.isEmpty())
        base.remove(u"XAUTHORITY"_s);
    else
        base.insert(u"XAUTHORITY"_s, m_xAuthority);
    base.remove(u"WAYLAND_DISPLAY"_s);
    return base;
}

std::optional<bool> GnomeShellSession::overviewActive() const
{
    const QString bus = sessionBusOf(m_dir.path() + u"/runtime"_s);
    if (bus.isEmpty())
        return std::nullopt;
    // The bus lets in only the user it runs as.
    QProcess ask;
    ask.start(u"setpriv"_s,
        {u"--reuid=%1"_s.arg(kUser), u"--regid=%1"_s.arg(kUser), u"--clear-groups"_s, u"dbus-send"_s,
            u"--bus="_s + bus, u"--print-reply"_s, u"--dest=org.gnome.Shell"_s, u"/org/gnome/Shell"_s,
            u"org.freedesktop.DBus.Properties.Get"_s, u"string:org.gnome.Shell"_s,
            u"string:OverviewActive"_s});
    if (!ask.waitForFinished(X11Session::kWaitMs) || ask.exitCode() != 0)
        return std::nullopt;
    const QByteArray reply = ask.readAllStandardOutput();
    // dbus-send prints the property as a variant, for instance "variant boolean true", so finding
    // the words is enough.
    if (reply.contains("boolean true"))
        return true;
    if (reply.contains("boolean false"))
        return false;
    return std::nullopt;
}

void GnomeShellSession::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // setsid makes the process leader of a group numbered like its own pid. The number is
        // taken now, because processId() is 0 once the process has ended, and a kill on group 0
        // would hit the test itself.
        const auto group = pid_t(m_process.processId());
        ::kill(-group, SIGTERM);
        if (!m_process.waitForFinished(X11Session::kWaitMs))
            ::kill(-group, SIGKILL);
        // Returns at once if the first wait saw the end; after SIGKILL it collects the process.
        m_process.waitForFinished(X11Session::kWaitMs);
        // What it started and left behind in its group, gone before its folder goes.
        ::kill(-group, SIGKILL);
        (void)waitUntil([group] { return ::kill(-group, 0) != 0; }, X11Session::kWaitMs);
    }
    // XWayland killed with its shell leaves its display's lock and sockets behind (mutter takes two
    // numbers, the second for its own use).
    if (!m_xAuthority.isEmpty()) {
        const int first = m_xDisplay.mid(1).toInt();
        const auto ownerOf = [](int number) {
            return readFile(u"/tmp/.X%1-lock"_s.arg(number)).trimmed().toInt();
        };
        // Read before the loop, which may remove the first lock and with it the pid to compare the
        // second against.
        const int owner = ownerOf(first);
        for (const int number : {first, first + 1}) {
            const QString lock = u"/tmp/.X%1-lock"_s.arg(number);
            // Display ":1" covers numbers 1 and 2. A lock goes only if it names the same pid and
            // that process is gone, so a neighbour's display stays. A missing first lock reads as
            // 0 and rules out both.
            if (owner > 0 && ownerOf(number) == owner && ::kill(pid_t(owner), 0) != 0) {
                QFile::remove(lock);
                QFile::remove(u"/tmp/.X11-unix/X%1"_s.arg(number));
            }
        }
    }
    // The system bus went into the background, out of the group.
    if (const int pid = readFile(m_dir.path() + u"/system-pid"_s).trimmed().toInt(); pid > 0) {
        ::kill(pid_t(pid), SIGTERM);
        // Without the file a second stop() cannot signal a pid that has since passed to another
        // process.
        QFile::remove(m_dir.path() + u"/system-pid"_s);
    }
}

} // namespace brevane

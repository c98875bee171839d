/*
 * Starts a dbus-daemon in a temporary folder and, on top of it, a gnome-keyring whose state tests
 * can change. PrivateBus writes the service files and the configuration, then reads the address
 * that the daemon prints; an empty address means that the bus did not come up. PrivateKeyring
 * builds its environment from that bus, unlocks the keyring and polls until the secrets name has
 * an owner. Its later operations are command-line tools run to their end in that same environment.
 */
#include "tests/fakes/private_keyring.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace brevane {

namespace {

struct ToolResult
{
    // Stays -1 when the program did not start, ran out of time or crashed, so it differs from a
    // normal exit.
    int exitCode = -1;
    QByteArray output;
};

ToolResult run(const QString &program, const QStringList &arguments, const QByteArray &input,
    const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return {};
    process.write(input);
    // Ends the program's input once the queued bytes are written. A tool that reads to the end of
    // its input would otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        // Reached after a timeout or a crash; the wait collects the child before `process` is
        // destroyed.
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput()};
}

// lock() and locked() must name the same collection, or a test would lock one and ask about
// another.
const QString kLogin = QStringLiteral("/org/freedesktop/secrets/collection/login");

} // namespace

PrivateBus::PrivateBus(bool activatableSecrets, const QByteArray &display)
{
    const QString services = m_dir.filePath("services");
    QDir().mkpath(services);
    if (activatableSecrets) {
        QFile file(services + "/org.freedesktop.secrets.service");
        if (file.open(QIODevice::WriteOnly))
            file.write("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 30\n");
    }
    // With a display, the keyring's prompter can be started, as on a desktop.
    if (!display.isEmpty()) {
        // A prompter that is not installed makes the copy fail, which is ignored: the bus then has
        // no service file for it.
        for (const char *name : {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"}) {
            const QString file = QStringLiteral("/%1.service").arg(QLatin1String(name));
            QFile::copy(QStringLiteral("/usr/share/dbus-1/services") + file, services + file);
        }
    }
    QFile config(m_dir.filePath("bus.conf"));
    // Returning here leaves the address empty, which PrivateKeyring takes as a failed start.
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                       "<servicedir>%2</servicedir>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(m_dir.filePath("bus"), services)
            .toUtf8());
    // Writes the buffered text out before the daemon reads the file.
    config.close();
    // What the bus starts (the keyring's prompter among them) sees this display, or none.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    if (!display.isEmpty())
        environment.insert("DISPLAY", QString::fromLatin1(display));
    // The same folder that PrivateKeyring gives its own programs, so both sides see the same data.
    environment.insert("XDG_DATA_HOME", m_dir.filePath("data"));
    // What it starts must talk to this bus, not to the one the test runs on.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath("bus"));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon our direct child, so that stop() can end it. --print-address sends
    // the address to standard output, which separate channels keep free of error messages.
    m_daemon.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    if (m_daemon.waitForStarted(10000)) {
        QElapsedTimer clock;
        clock.start();
        // Waits for a whole line, since output may arrive in pieces. If nothing comes within ten
        // seconds, the address stays empty.
        while (!m_daemon.canReadLine() && clock.elapsed() < 10000)
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
}

PrivateBus::~PrivateBus()
{
    stop();
}

// For programs the test itself starts. Unlike the daemon's environment, it keeps the test's own
// DISPLAY; the runtime folder keeps their sockets in the temporary folder.
QProcessEnvironment PrivateBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    environment.insert("XDG_RUNTIME_DIR", m_dir.path());
    return environment;
}

// Asks first and kills after five seconds. A second call does nothing, so the destructor may
// follow an explicit stop().
void PrivateBus::stop()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
}

// Any step that fails returns early and leaves up() false, so a test has to check up() before
// using the keyring.
PrivateKeyring::PrivateKeyring(const QByteArray &display)
    : m_bus(false, display)
{
    if (m_bus.address().isEmpty())
        return;
    m_environment = m_bus.environment();
    m_environment.insert("XDG_DATA_HOME", m_bus.dir() + "/data");
    // --unlock reads the password from standard input up to its end, which run() provides.
    if (run("gnome-keyring-daemon", {"--unlock", "--components=secrets"}, kPassword, m_environment).exitCode
        != 0)
        return;
    // Asks the bus itself about the name, so the question does not start a service.
    const QStringList hasOwner = {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
        "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"};
    QElapsedTimer clock;
    clock.start();
    // The launcher's exit does not prove that the name is taken yet, hence the polling. The limit
    // is checked between tries, so a slow dbus-send can run past it.
    while (clock.elapsed() < 10000) {
        if (run("dbus-send", hasOwner, {}, m_environment).output.contains("boolean true")) {
            m_up = true;
            return;
        }
        QThread::msleep(100);
    }
}

bool PrivateKeyring::available()
{
    return !QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()
        && !QStandardPaths::findExecutable("secret-tool").isEmpty()
        && !QStandardPaths::findExecutable("dbus-send").isEmpty();
}

// True means that a reply came back, not that its contents were examined; locked() reads the
// resulting state.
bool PrivateKeyring::lock() const
{
    return run("dbus-send",
               {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                   "org.freedesktop.Secret.Service.Lock", "array:objpath:" + kLogin},
               {}, m_environment)
               .exitCode
        == 0;
}

std::optional<bool> PrivateKeyring::locked() const
{
    const ToolResult result = run("dbus-send",
        {"--session", "--print-reply", "--dest=org.freedesktop.secrets", kLogin,
            "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection",
            "string:Locked"},
        {}, m_environment);
    if (result.exitCode != 0)
        return std::nullopt;
    // dbus-send prints the property as a variant holding "boolean true" or "boolean false"; other
    // output counts as no answer.
    if (result.output.contains("boolean true"))
        return true;
    if (result.output.contains("boolean false"))
        return false;
    return std::nullopt;
}

// `input` becomes standard input, where `secret-tool store` reads the secret from.
int PrivateKeyring::secretTool(const QStringList &arguments, const QByteArray &input) const
{
    return run("secret-tool", arguments, input, m_environment).exitCode;
}

} // namespace brevane

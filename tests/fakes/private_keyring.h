#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace brevane {

// A session bus of a test's own, with no services but those its folder of
// service files names (and the system's, for activation).
class PrivateBus
{
public:
    // `activatableSecrets`: a service file claims org.freedesktop.secrets but
    // starts a program that never takes the name, like a keyring stuck at start.
    // `display`: the X display that services the bus starts get (none by default).
    explicit PrivateBus(bool activatableSecrets = false, const QByteArray &display = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    [[nodiscard]] QString address() const { return m_address; }
    [[nodiscard]] QString dir() const { return m_dir.path(); }
    // The environment of a program on this bus, with a runtime folder of its own.
    [[nodiscard]] QProcessEnvironment environment() const;
    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// A gnome-keyring of a test's own, unlocked, on a private bus: what a test does
// to its keyring (locking it, losing its bus) disturbs no other test. Its unlock
// prompt shows on `display` and waits there for a person; without a display the
// keyring dismisses it at once.
class PrivateKeyring
{
public:
    static constexpr char kPassword[] = "brevane-test";

    explicit PrivateKeyring(const QByteArray &display = {});

    // gnome-keyring-daemon, secret-tool and dbus-send are all installed.
    [[nodiscard]] static bool available();
    [[nodiscard]] bool up() const { return m_up; }
    [[nodiscard]] const QProcessEnvironment &environment() const { return m_environment; }
    // Locks the login collection, as org.freedesktop.Secret.Service.Lock does for a person.
    [[nodiscard]] bool lock() const;
    // Whether the login collection is locked now (none when the keyring does not say).
    [[nodiscard]] std::optional<bool> locked() const;
    // `secret-tool` with these arguments and input on this keyring: its exit code (-1 when it did
    // not finish within 30 s).
    int secretTool(const QStringList &arguments, const QByteArray &input = {}) const;
    // Ends the bus, and with it the keyring.
    void stop() { m_bus.stop(); }

private:
    PrivateBus m_bus;
    QProcessEnvironment m_environment;
    bool m_up = false;
};

} // namespace brevane

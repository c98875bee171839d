#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace brevane {

// How a way of starting at login stands.
enum class LoginServiceStatus {
    notRegistered, // nothing installed
    enabled, // installed and switched on
    notFound, // no one to install it with (no systemd user manager answers)
};

// Whether the user manager holds the unit as installed now.
enum class JobCheck {
    present,
    absent,
    unchecked, // the user manager could not be asked
};

// The two ways Brevane starts at login: the systemd user unit (start at login and restart after a
// failure) and, where no user manager answers, the XDG autostart entry (start at login only). Main
// thread; the systemd side runs systemctl and waits for it.
class LoginServices
{
public:
    LoginServices() = default;
    virtual ~LoginServices();
    Q_DISABLE_COPY_MOVE(LoginServices)

    // The unit file as this executable would install it now.
    [[nodiscard]] virtual QByteArray unitDefinition() const = 0;
    [[nodiscard]] virtual LoginServiceStatus unitStatus() = 0;
    // Writes the unit and enables it; the error when that failed.
    [[nodiscard]] virtual std::optional<QString> registerUnit() = 0;
    virtual void unregisterUnit() = 0;
    [[nodiscard]] virtual JobCheck hasJob() = 0;

    [[nodiscard]] virtual LoginServiceStatus loginItemStatus() = 0;
    [[nodiscard]] virtual std::optional<QString> registerLoginItem() = 0;
    virtual void unregisterLoginItem() = 0;
};

// systemctl --user and the files under the user's configuration folder ($XDG_CONFIG_HOME or
// ~/.config): systemd/user/brevane.service and autostart/brevane.desktop, both for `executable`.
// `systemctl` is the absolute path of the program to run (tests pass a stand-in); by default the one in
// /usr/bin or /bin, never one found through the inherited PATH.
[[nodiscard]] std::unique_ptr<LoginServices> makeSystemLoginServices(
    const QString &executable, const QString &systemctl = {});

// What starting at login should run for the application at `program`: the command the desktop starts,
// which stays valid when a new version replaces the program. Installed, that is <prefix>/bin/brevane
// where it leads to the launcher beside the program (<prefix>/libexec/brevane/brevane); in a build
// tree, the launcher beside the program; with no launcher beside it, the program itself.
[[nodiscard]] QString loginCommand(const QString &program);

// Where the two files go.
[[nodiscard]] QString userUnitPath();
[[nodiscard]] QString autostartEntryPath();

} // namespace brevane

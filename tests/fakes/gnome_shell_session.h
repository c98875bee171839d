#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace brevane {

// A GNOME Shell of a test's own on the test's X display: as a user of no account (nobody), in a mount
// namespace whose /run/systemd is an empty tmpfs (the shell then skips the login manager it would
// otherwise stop at), with a private system bus and a session bus of its own. Everything it started
// is stopped when it goes.
class GnomeShellSession
{
public:
    enum class Kind {
        // gnome-shell --x11 --replace: the shell is the X display's window manager and compositor.
        x11,
        // gnome-shell --nested --wayland: a Wayland session in a window on the X display, its X11
        // clients on its own XWayland.
        nestedWayland,
    };

    // Generous: the shell under a software GL on a loaded machine takes tens of seconds to start.
    static constexpr int kStartWaitMs = 120000;

    GnomeShellSession() = default;
    ~GnomeShellSession();
    Q_DISABLE_COPY_MOVE(GnomeShellSession)

    // What is missing to run one here; empty when nothing is.
    [[nodiscard]] static QString missing(Kind kind);

    // Starts the shell on `display` (":N"); true once it runs and, nested, its XWayland is up.
    [[nodiscard]] bool start(Kind kind, const QByteArray &display);
    [[nodiscard]] QString failure() const { return m_failure; }
    // The shell's own output, for failure messages.
    [[nodiscard]] QString log() const;

    // The X display its X11 clients meet, and the authority file that lets them in (empty where none
    // is needed).
    [[nodiscard]] QByteArray xDisplay() const { return m_xDisplay; }
    [[nodiscard]] QString xAuthority() const { return m_xAuthority; }
    // The nested session's Wayland socket, a path.
    [[nodiscard]] QString waylandDisplay() const
    {
        return m_dir.path() + QStringLiteral("/runtime/wayland-0");
    }
    // `base` with DISPLAY and XAUTHORITY of that display, and no Wayland display.
    [[nodiscard]] QProcessEnvironment clientEnvironment(QProcessEnvironment base) const;

    // Whether the shell shows its overview, as it tells its own session bus; none while it cannot be
    // asked.
    [[nodiscard]] std::optional<bool> overviewActive() const;

    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_failure;
    QByteArray m_xDisplay;
    QString m_xAuthority;
};

} // namespace brevane

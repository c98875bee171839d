#pragma once

#include "tests/fakes/gnome_shell_session.h"
#include "tests/fakes/x11_session.h"

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace brevane {

// A Wayland compositor with XWayland for one test, nested in an Xvfb of the
// test's own: xdotool on that outer display moves and clicks the compositor's
// own pointer (aimed at XWayland it would not). mutter runs in a private
// session bus; sway refuses to run as root, so a root test runs it as
// nobody, with a runtime folder and a home of its own; GNOME Shell runs as
// GnomeShellSession starts it. Every process it started is stopped when it
// goes, the compositor before the outer display.
class NestedCompositor
{
public:
    enum class Kind {
        mutter,
        sway,
        // GNOME's Wayland session, with its top bar.
        gnomeShell,
        // GNOME's X11 session on the outer display itself: its X11 clients
        // meet that display, and there is no Wayland display.
        gnomeShellOnX11,
    };

    // A bound, not a wait: the compositor and XWayland come up in a few
    // seconds, a sanitizer build beside them on a busy machine much later.
    static constexpr int kWaitMs = 60000;

    explicit NestedCompositor(Kind kind);
    ~NestedCompositor();
    NestedCompositor(const NestedCompositor &) = delete;
    NestedCompositor &operator=(const NestedCompositor &) = delete;

    // Why this compositor cannot run here (a missing program); empty when it can.
    [[nodiscard]] static QString missing(Kind kind);
    [[nodiscard]] static QString name(Kind kind);

    // Starts the outer display, the compositor with `outputs` outputs of
    // `output` each side by side, and waits until its XWayland display is
    // ready; false with failure() saying which step did not come.
    [[nodiscard]] bool start(QSize output = QSize(1512, 982), int outputs = 1);
    [[nodiscard]] QString failure() const { return m_failure; }

    // The outer display: xdotool there reaches the compositor's pointer.
    [[nodiscard]] X11Session &outer() { return m_outer; }
    // The running GNOME Shell of a GNOME kind, else none.
    [[nodiscard]] GnomeShellSession *gnome() { return m_gnome.get(); }
    // The height of the strip the desktop keeps along the output's top for its
    // own bar: 0 where it keeps none.
    [[nodiscard]] int topBar() const { return m_topBar; }
    // Whether native Wayland clients can run in it.
    [[nodiscard]] bool hasWayland() const { return m_kind != Kind::gnomeShellOnX11; }
    // The system environment for an X11 client of XWayland, and for a native Wayland client.
    [[nodiscard]] QProcessEnvironment x11Environment() const;
    [[nodiscard]] QProcessEnvironment waylandEnvironment() const;
    // ":N" of XWayland.
    [[nodiscard]] QByteArray xwaylandDisplay() const { return m_xwayland; }

    // Starts a native Wayland client; its standard output goes to `outputFile`
    // (line by line, through stdbuf) and it is stopped with the compositor.
    QProcess &spawnWayland(const QString &program, const QStringList &arguments, const QString &outputFile);

    // The compositor's log, for failure messages.
    [[nodiscard]] QString log() const;

private:
    [[nodiscard]] bool waitForLog(const QString &line);
    [[nodiscard]] bool startGnome(QSize output);

    Kind m_kind;
    QTemporaryDir m_dir;
    X11Session m_outer;
    std::unique_ptr<QProcess> m_compositor;
    std::unique_ptr<GnomeShellSession> m_gnome;
    int m_topBar = 0;
    std::vector<std::unique_ptr<QProcess>> m_clients;
    QString m_runtime;
    QString m_waylandDisplay;
    QByteArray m_xwayland;
    QString m_xauthority;
    QString m_failure;
};

} // namespace brevane

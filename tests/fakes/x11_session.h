#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevane {

// A private X display for one test: Xvfb on a display number it picks itself,
// with openbox as its window manager, and the clients the test starts on it.
// Everything it started is stopped when it goes, Xvfb last.
class X11Session
{
public:
    // A bound, not a wait: every wait ends on the event. Generous, since a
    // two-core machine running sanitizer builds side by side can take over
    // ten seconds to bring up a server and a window manager.
    static constexpr int kWaitMs = 60000;
    // A bound on each step of start() (the server, the window manager): on two
    // cores shared with sanitizer builds and other sessions each takes five to
    // twenty seconds, and only a step that never ends should fail the test.
    static constexpr int kStartWaitMs = 90000;

    X11Session() = default;
    ~X11Session();
    X11Session(const X11Session &) = delete;
    X11Session &operator=(const X11Session &) = delete;

    // The first of these tools that is not installed; empty when all are.
    [[nodiscard]] static QString missingTool(const QStringList &tools);

    // Starts Xvfb with one screen of that size, then openbox (unless told not
    // to); true once the window manager is up.
    [[nodiscard]] bool start(QSize screen = QSize(1512, 982), bool withWindowManager = true);

    // Why start() failed: which step, and how the server and window manager stood.
    [[nodiscard]] QString startFailure() const { return m_startFailure; }

    // ":N", for DISPLAY.
    [[nodiscard]] QByteArray display() const { return m_display; }

    // The system environment with DISPLAY pointing here.
    [[nodiscard]] QProcessEnvironment environment() const;

    // Starts a client on the display; it is stopped with the session.
    QProcess &spawn(const QString &program, const QStringList &arguments);

    // Runs a tool against the display to its end: its standard output, none
    // when it failed or did not finish in time.
    std::optional<QByteArray> run(const QString &program, const QStringList &arguments);

    // Stops every process of the session, the server last.
    void stopAll();

    // Runs the current test again in a child process of this test executable that draws on this
    // display through Qt's xcb platform (a test process draws offscreen), and fails the current test
    // unless the child ran to its end and its test passed, with the child's output. In the child,
    // isTestChild() is true: the test does its drawing there instead.
    void runCurrentTestInAChild();
    [[nodiscard]] static bool isTestChild();

    // A bound on the child's whole run: a window manager, windows and screenshots under the
    // sanitizers on a busy machine.
    static constexpr int kChildWaitMs = 120000;

    static void stop(QProcess &process);

private:
    QByteArray m_display;
    QString m_startFailure;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// The body of a test that draws on a private X display. In the test process (which draws
// offscreen): a home of its own, Xvfb with a screen of `screen` and openbox, readied by `prepare`
// (a desktop colour, other clients), then the test again in a child process drawing there
// (X11Session::runCurrentTestInAChild). In that child: `draw`. Skipped when Xvfb, openbox or one
// of `tools` is not installed.
void runOnAnX11Display(const std::function<void()> &draw, const QStringList &tools,
    const std::function<void(X11Session &)> &prepare = {}, QSize screen = QSize(1512, 982));

} // namespace brevane

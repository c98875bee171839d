#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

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
    static constexpr int kWaitMs = 30000;

    X11Session() = default;
    ~X11Session();
    X11Session(const X11Session &) = delete;
    X11Session &operator=(const X11Session &) = delete;

    // The first of these tools that is not installed; empty when all are.
    [[nodiscard]] static QString missingTool(const QStringList &tools);

    // Starts Xvfb with one screen of that size, then openbox (unless told not
    // to); true once the window manager is up.
    [[nodiscard]] bool start(QSize screen = QSize(1512, 982), bool withWindowManager = true);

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

    static void stop(QProcess &process);

private:
    QByteArray m_display;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace brevane

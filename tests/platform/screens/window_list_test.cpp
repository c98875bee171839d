#include "platform/screens/window_list.h"
#include "platform/screens/window_list_x11.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kLostLine = u"Brevane: the X11 display went away; full-screen windows are no longer detected"_s;

TEST(WindowListTest, WithoutX11NothingIsCovered)
{
    // The tests draw offscreen: whatever $DISPLAY says, its windows are not ours to weigh.
    LogCapture log;
    const std::unique_ptr<WindowList> list = makeSystemWindowList();
    EXPECT_FALSE(list->isCovered(QRectF(0, 0, 1512, 982)));
    EXPECT_TRUE(list->windows().isEmpty());
    EXPECT_EQ(log.lines(),
        QStringList {u"Brevane: no X11 window list here; full-screen windows are not detected"_s});

    X11WindowList nowhere("brevane-no-such-host/unix:65432");
    EXPECT_FALSE(nowhere.isConnected());
    EXPECT_TRUE(nowhere.windows().isEmpty());
}

// A private X display for one test: Xvfb with openbox as its window manager,
// and the clients the test opens on it. Everything it started is stopped when
// it goes, Xvfb last.
class X11Session
{
public:
    static constexpr int kWaitMs = 10000;

    ~X11Session()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
            stop(**it);
    }

    [[nodiscard]] static QString missingTool()
    {
        for (const char *tool : {"Xvfb", "openbox", "wmctrl", "xmessage", "xprop", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QString::fromLatin1(tool);
        }
        return {};
    }

    // Starts Xvfb on a display number it picks itself, then openbox on it.
    [[nodiscard]] bool start()
    {
        QProcess &server = spawn(u"Xvfb"_s,
            {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1512x982x24"_s, u"-nolisten"_s, u"tcp"_s});
        // The server writes its display number once it accepts connections.
        QByteArray number;
        if (!waitUntil(
                [&] {
                    number += server.readAllStandardOutput();
                    return number.endsWith('\n') || server.state() == QProcess::NotRunning;
                },
                kWaitMs)
            || !number.endsWith('\n'))
            return false;
        m_display = ':' + number.trimmed();
        spawn(u"openbox"_s, {u"--sm-disable"_s});
        return waitUntil([&] { return run(u"wmctrl"_s, {u"-m"_s}); }, kWaitMs);
    }

    [[nodiscard]] QByteArray display() const { return m_display; }

    QProcess &spawn(const QString &program, const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, QString::fromLatin1(m_display));
        process->setProcessEnvironment(environment);
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, arguments);
        process->waitForStarted(kWaitMs);
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // Runs a tool against the display to its end; true when it succeeded.
    [[nodiscard]] bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, QString::fromLatin1(m_display));
        process.setProcessEnvironment(environment);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(kWaitMs)) {
            stop(process);
            return false;
        }
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Stops every process in the session, the server last.
    void stopAll()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
            stop(**it);
    }

private:
    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    QByteArray m_display;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST(WindowListTest, FullScreenWindowUnderARealWindowManager)
{
    if (const QString missing = X11Session::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const TempHome home; // openbox and the tools keep their files here
    X11Session session;
    ASSERT_TRUE(session.start()) << "Xvfb and openbox did not come up";
    X11WindowList list(session.display());
    ASSERT_TRUE(list.isConnected());

    const QRectF screen(0, 0, 1512, 982);
    const QString title = u"Brevane cover test"_s;
    session.spawn(u"xmessage"_s, {u"-title"_s, title, u"A window to cover the screen with"_s});
    // openbox now and then drops the first map request of a new window: map it
    // again until the window manager has taken it.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (list.windows().size() == 1)
                return true;
            (void)session.run(u"xdotool"_s, {u"search"_s, u"--name"_s, title, u"windowmap"_s});
            return list.windows().size() == 1;
        },
        X11Session::kWaitMs));
    const FullScreenCover::Window window = list.windows().first();
    EXPECT_EQ(window.layer, 0);
    // The toolkit sets no _NET_WM_PID: the window is nobody's, so not ours.
    EXPECT_EQ(window.ownerPID, 0);
    EXPECT_EQ(window.alpha, 1.0);
    EXPECT_LT(window.bounds.width(), screen.width());
    EXPECT_FALSE(list.isCovered(screen));

    const auto state = [&](const char *change) {
        return session.run(u"wmctrl"_s, {u"-r"_s, title, u"-b"_s, QString::fromLatin1(change)});
    };
    const auto setProperty = [&](const char *name, quint32 value) {
        return session.run(u"xprop"_s,
            {u"-name"_s, title, u"-f"_s, QString::fromLatin1(name), u"32c"_s, u"-set"_s,
                QString::fromLatin1(name), QString::number(value)});
    };

    {
        SCOPED_TRACE("full screen covers the screen, and only that screen");
        ASSERT_TRUE(state("add,fullscreen"));
        EXPECT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
        EXPECT_EQ(list.windows().first().bounds, screen);
        EXPECT_FALSE(list.isCovered(QRectF(1512, 0, 1920, 1080)));
    }
    {
        SCOPED_TRACE("leaving full screen uncovers it");
        ASSERT_TRUE(state("remove,fullscreen"));
        EXPECT_TRUE(waitUntil([&] { return !list.isCovered(screen); }, X11Session::kWaitMs));
    }
    {
        SCOPED_TRACE("a fully transparent full-screen window covers nothing");
        ASSERT_TRUE(state("add,fullscreen"));
        ASSERT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
        ASSERT_TRUE(setProperty("_NET_WM_WINDOW_OPACITY", 0));
        EXPECT_TRUE(waitUntil([&] { return !list.isCovered(screen); }, X11Session::kWaitMs));
        ASSERT_TRUE(setProperty("_NET_WM_WINDOW_OPACITY", 0xFFFFFFFF));
        EXPECT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
    }
    {
        SCOPED_TRACE("a window of this process never covers a screen");
        const auto ownPID = quint32(QCoreApplication::applicationPid());
        ASSERT_TRUE(setProperty("_NET_WM_PID", ownPID));
        EXPECT_TRUE(waitUntil(
            [&] { return !list.windows().isEmpty() && list.windows().first().ownerPID == qint32(ownPID); },
            X11Session::kWaitMs));
        EXPECT_FALSE(list.isCovered(screen));
        ASSERT_TRUE(setProperty("_NET_WM_PID", ownPID + 1));
        EXPECT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
    }
    {
        SCOPED_TRACE("a full-screen window on another desktop is off screen");
        ASSERT_TRUE(session.run(u"wmctrl"_s, {u"-r"_s, title, u"-t"_s, u"1"_s}));
        EXPECT_TRUE(waitUntil([&] { return list.windows().isEmpty(); }, X11Session::kWaitMs));
        EXPECT_FALSE(list.isCovered(screen));
        ASSERT_TRUE(session.run(u"wmctrl"_s, {u"-r"_s, title, u"-t"_s, u"0"_s}));
        EXPECT_TRUE(waitUntil([&] { return list.isCovered(screen); }, X11Session::kWaitMs));
    }
    {
        SCOPED_TRACE("a minimised full-screen window is off screen");
        ASSERT_TRUE(session.run(u"xdotool"_s, {u"search"_s, u"--name"_s, title, u"windowminimize"_s}));
        EXPECT_TRUE(waitUntil([&] { return list.windows().isEmpty(); }, X11Session::kWaitMs));
        EXPECT_FALSE(list.isCovered(screen));
    }
    {
        SCOPED_TRACE("the display going away leaves an empty list, logged once");
        session.stopAll();
        LogCapture log;
        EXPECT_TRUE(list.windows().isEmpty());
        EXPECT_FALSE(list.isCovered(screen));
        EXPECT_EQ(log.lines(), QStringList {kLostLine});
    }
}

} // namespace
} // namespace brevane

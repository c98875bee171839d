#include "platform/desktop/frontmost_app.h"
#include "platform/desktop/frontmost_app_x11.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

constexpr int kWaitMs = 20000;

TEST(FrontmostAppTest, WithoutAnX11DisplayNothingIsKnown)
{
    // The tests draw offscreen: whatever $DISPLAY says, the system form knows no window.
    const std::unique_ptr<FrontmostApp> system = makeSystemFrontmostApp();
    EXPECT_EQ(system->frontmostApplication(), std::nullopt);
    EXPECT_EQ(system->applicationOfWindow(4194317), std::nullopt);

    X11FrontmostApp nowhere("brevane-no-such-host/unix:65432");
    EXPECT_FALSE(nowhere.isConnected());
    EXPECT_EQ(nowhere.frontmostApplication(), std::nullopt);
    EXPECT_EQ(nowhere.applicationOfWindow(4194317), std::nullopt);
}

// An xmessage window titled `title`, once it is mapped; 0 when it did not come.
quint32 openWindow(X11Session &desktop, const QString &title)
{
    desktop.spawn(u"xmessage"_s, {u"-title"_s, title, title});
    quint32 window = 0;
    (void)waitUntil(
        [&] {
            window = desktop.run(u"xdotool"_s, {u"search"_s, u"--name"_s, title})
                         .value_or(QByteArray())
                         .trimmed()
                         .toUInt();
            return window != 0;
        },
        kWaitMs);
    if (window == 0)
        return 0;
    // Now and then a window manager that has only just started loses the first map request of a
    // client; asking again maps it.
    const auto viewable = [&] {
        return desktop.run(u"xwininfo"_s, {u"-id"_s, QString::number(window)})
            .value_or(QByteArray())
            .contains("IsViewable");
    };
    for (int attempt = 0; attempt < 5 && !waitUntil(viewable, 2000); ++attempt)
        (void)desktop.run(u"xdotool"_s, {u"windowmap"_s, QString::number(window)});
    return viewable() ? window : 0;
}

TEST(FrontmostAppTest, TheActiveWindowsApplicationUnderARealWindowManager)
{
    if (const QString missing = X11Session::missingTool(
            {u"Xvfb"_s, u"openbox"_s, u"xmessage"_s, u"xdotool"_s, u"xprop"_s, u"xwininfo"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const TempHome home; // openbox keeps its files here
    X11Session desktop;
    ASSERT_TRUE(desktop.start(QSize(800, 600))) << "Xvfb and openbox did not come up";
    X11FrontmostApp frontmost(desktop.display());
    ASSERT_TRUE(frontmost.isConnected());
    {
        SCOPED_TRACE("no active window, as under XWayland while a Wayland window has the focus: said once");
        LogCapture log;
        EXPECT_EQ(frontmost.frontmostApplication(), std::nullopt);
        EXPECT_EQ(frontmost.frontmostApplication(), std::nullopt);
        const QString line = u"Brevane: the application in front can't be known: the desktop names no active "
                             u"X11 window (as under Wayland while a Wayland window has the focus); what "
                             u"depends on it acts as if none were in front"_s;
        EXPECT_EQ(log.count(line), 1) << log.lines().join(u'\n').toStdString();
    }

    // An X toolkit program names itself by WM_CLASS only.
    const quint32 plain = openWindow(desktop, u"Plain window"_s);
    ASSERT_NE(plain, 0u);
    EXPECT_TRUE(waitUntil([&] { return frontmost.frontmostApplication() == u"Xmessage"_s; }, kWaitMs));
    EXPECT_EQ(frontmost.applicationOfWindow(plain), u"Xmessage"_s);

    // Another application: its own class, and a GTK application id, which wins.
    const quint32 gtk = openWindow(desktop, u"GTK window"_s);
    ASSERT_NE(gtk, 0u);
    const QString id = QString::number(gtk);
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"set_window"_s, u"--class"_s, u"Beta"_s, id}));
    EXPECT_TRUE(waitUntil([&] { return frontmost.applicationOfWindow(gtk) == u"Beta"_s; }, kWaitMs));
    ASSERT_TRUE(desktop.run(u"xprop"_s,
        {u"-id"_s, id, u"-f"_s, u"_GTK_APPLICATION_ID"_s, u"8u"_s, u"-set"_s, u"_GTK_APPLICATION_ID"_s,
            u"org.example.Beta"_s}));
    EXPECT_TRUE(
        waitUntil([&] { return frontmost.applicationOfWindow(gtk) == u"org.example.Beta"_s; }, kWaitMs));

    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, id}));
    EXPECT_TRUE(
        waitUntil([&] { return frontmost.frontmostApplication() == u"org.example.Beta"_s; }, kWaitMs));
    ASSERT_TRUE(desktop.run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, QString::number(plain)}));
    EXPECT_TRUE(waitUntil([&] { return frontmost.frontmostApplication() == u"Xmessage"_s; }, kWaitMs));

    // A window inside another (where a terminal draws, as $WINDOWID may name it) belongs to the
    // application of the window around it.
    const QByteArray tree =
        desktop.run(u"xwininfo"_s, {u"-children"_s, u"-id"_s, QString::number(plain)}).value_or(QByteArray());
    const QRegularExpressionMatch child =
        QRegularExpression(u"child(?:ren)?:\\s*\\n\\s*(0x[0-9a-f]+)"_s).match(QString::fromLatin1(tree));
    ASSERT_TRUE(child.hasMatch()) << tree.constData();
    bool ok = false;
    const quint32 inner = child.captured(1).toUInt(&ok, 16);
    ASSERT_TRUE(ok);
    EXPECT_EQ(frontmost.applicationOfWindow(inner), u"Xmessage"_s);

    // Windows that do not exist, and the root, name no application.
    EXPECT_EQ(frontmost.applicationOfWindow(0x7ffffff0), std::nullopt);
    EXPECT_EQ(frontmost.applicationOfWindow(0), std::nullopt);
}

} // namespace
} // namespace brevane

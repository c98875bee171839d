/*
 * Checks on a real X11 display that opening the history window brings it to the virtual desktop in
 * use, whether it was left open or closed elsewhere. The window manager is driven and questioned
 * through xdotool, and since it acts in its own time, its answers are polled until they match or
 * the wait runs out.
 */
#include "app/base/keychain.h"
#include "app/cards/history_store.h"
#include "app/surface/history_window.h"
#include "platform/paths/paths.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/x11_session.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickView>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// What xdotool printed, trimmed; empty when it failed.
QString askXdotool(const QStringList &arguments)
{
    // A failed start, a timeout and a non-zero exit all give an empty string, which matches no
    // desktop number, so a polling caller simply asks again.
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    if (!process.waitForFinished(X11Session::kWaitMs) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Switches the window manager to virtual desktop `desktop`; true once it is there.
bool switchToDesktop(int desktop)
{
    const QString wanted = QString::number(desktop);
    // The result is ignored: only the desktop reported afterwards proves the switch.
    askXdotool({u"set_desktop"_s, wanted});
    return waitUntil([&] { return askXdotool({u"get_desktop"_s}) == wanted; }, X11Session::kWaitMs);
}

// The history window opened again while it sits on another virtual desktop.
void historyWindowAcrossDesktops()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    NotchViewRig rig;
    ASSERT_TRUE(QDir().mkpath(Paths::applicationSupport()));
    Keychain keychain {std::make_shared<FakeSecretStore>()};
    HistoryStore history(rig.scheduler, keychain);
    HistoryWindow window(rig.qml.engine(), history, rig.scheduler);
    const auto desktopOfWindow = [&] {
        // Needs an opened window, since the id is read from it.
        return askXdotool({u"get_desktop_for_window"_s, QString::number(window.window()->winId())});
    };
    const auto shownOn = [&](const QString &desktop) {
        // Both must hold at once: the window is exposed and the window manager places it on that
        // desktop.
        return waitUntil([&] { return window.window()->isExposed() && desktopOfWindow() == desktop; },
            X11Session::kWaitMs);
    };

    window.open();
    ASSERT_TRUE(shownOn(u"0"_s)) << desktopOfWindow().toStdString();
    {
        SCOPED_TRACE("left open on the first desktop, opened again from the second");
        // Desktops count from 0, so 1 is the second. The window is still visible on 0 when it is
        // opened again.
        ASSERT_TRUE(switchToDesktop(1));
        window.open();
        EXPECT_TRUE(shownOn(u"1"_s)) << desktopOfWindow().toStdString();
        // Without this check, a switch back to the window's old desktop could go unnoticed.
        EXPECT_EQ(askXdotool({u"get_desktop"_s}), u"1"_s) << "the person stays where they are";
    }
    {
        SCOPED_TRACE("closed on the second desktop, opened from the third");
        window.window()->close();
        // The window must be hidden before the desktop changes, so that this case starts from a
        // closed window and not an open one.
        ASSERT_TRUE(waitUntil([&] { return !window.window()->isVisible(); }, X11Session::kWaitMs));
        ASSERT_TRUE(switchToDesktop(2));
        window.open();
        EXPECT_TRUE(shownOn(u"2"_s)) << desktopOfWindow().toStdString();
        EXPECT_EQ(askXdotool({u"get_desktop"_s}), u"2"_s);
    }
}

TEST(HistoryWindowX11Test, OpeningItFromAnotherVirtualDesktopBringsItThere)
{
    // xdotool is named because every desktop query in the scenario runs it.
    runOnAnX11Display(historyWindowAcrossDesktops, {u"xdotool"_s});
}

} // namespace
} // namespace brevane

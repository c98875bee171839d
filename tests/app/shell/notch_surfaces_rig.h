#pragma once

#include "app/cards/settings_model.h"
#include "app/shell/notch_panel.h"
#include "app/shell/notch_surfaces.h"
#include "app/surface/display_prefs.h"
#include "core/surface/full_screen_cover.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_overlay_windows.h"
#include "tests/fakes/fake_screens.h"
#include "tests/fakes/fake_window_list.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace brevane {

// The notch panels over fake screens, a fake window list and a manual clock,
// with settings and display styles over a private defaults file. Panels are
// bare KeyablePanels (no view): what the shell does with windows does not
// depend on what they show.
struct NotchSurfacesRig
{
    // The desktop of most tests: a 1512 × 982 laptop panel, and a 3000 × 1600
    // monitor to its right with their top edges aligned.
    static constexpr double kPrimaryHeight = 982;

    [[nodiscard]] static Screen laptop()
    {
        return FakeScreens::make(QStringLiteral("eDP-1"), QRectF(0, 0, 1512, 982), kPrimaryHeight);
    }
    [[nodiscard]] static Screen monitor()
    {
        return FakeScreens::make(QStringLiteral("HDMI-A-1"), QRectF(1512, kPrimaryHeight - 1600, 3000, 1600),
            kPrimaryHeight, 30, 1, 2, 3);
    }

    NotchSurfacesRig()
    {
        surfaces.onSynced = [this] { ++syncs; };
    }

    // The live panel of a screen; null when it has none.
    [[nodiscard]] OverlaySurface *live(const QString &name) const
    {
        const auto it = surfaces.surfaces().find(name);
        return it == surfaces.surfaces().end() ? nullptr : it->second.get();
    }
    [[nodiscard]] OverlaySurface *retiring(const QString &name) const
    {
        const auto it = surfaces.retiringSurfaces().find(name);
        return it == surfaces.retiringSurfaces().end() ? nullptr : it->second.get();
    }

    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(QStringLiteral("defaults.json"))};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    DisplayPrefs prefs {defaults};
    FakeScreens screens {{laptop()}};
    FakeWindowList windowList;
    FakeOverlayWindows overlay;
    ManualScheduler scheduler;
    QQmlEngine engine;
    int panelsMade = 0;
    int syncs = 0;
    NotchSurfaces surfaces {
        screens, prefs, settings, windowList, overlay, scheduler, [this](OverlaySurface &) {
            ++panelsMade;
            return std::make_unique<KeyablePanel>(&engine);
        }};
};

[[nodiscard]] inline bool clickThrough(const QQuickWindow &window)
{
    return window.flags().testFlag(Qt::WindowTransparentForInput);
}

} // namespace brevane

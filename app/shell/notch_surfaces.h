#pragma once

#include "app/shell/overlay_surface.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QQuickWindow;
class QWindow;

namespace brevane {

class DisplayPrefs;
class OverlayWindows;
class Scheduler;
class Screens;
class SettingsModel;
class WindowList;

// One notch panel per screen that may show the notch surface: made when the
// screen is first seen, its view laid out over a band 820 points tall across
// the screen's top edge (the window covers only what it draws there), its layout record filled from the
// screen's geometry and style, kept while the screen stays, retired (hidden and click-through) when the
// screen goes and destroyed 3.0 s later unless it comes back, destroyed at
// once when its display's style becomes "off". It also tells each panel when
// another application's full-screen window covers its screen.
//
// Screens are keyed by their name (the output connector): X11 and Qt have no
// display numbers. The application shell owns one and wires it: syncSurfaces
// at launch and on every change of the display preferences, screensChanged on
// every screen change, fullScreenMayHaveChanged on every workspace or
// active-window change, applyHideFromCapture on the setting. Each panel is
// attached to the overlay windows, for its shape and the keyboard. Main thread
// only; every delay goes through the scheduler.
class NotchSurfaces : public QObject
{
    Q_OBJECT

public:
    using PanelFactory = std::function<std::unique_ptr<QQuickWindow>(OverlaySurface &)>;
    using SurfaceMap = std::map<QString, std::unique_ptr<OverlaySurface>>;

    // Height of the band each panel covers from its screen's top edge.
    static constexpr double kPanelHeight = 820;
    // The window level the panel stands for (a pop-up menu's), for the layout log.
    static constexpr int kPanelLevel = 101;
    // Seconds.
    static constexpr double kLayoutDebounce = 0.5;
    static constexpr double kRetireSweepDelay = 3.0;
    static constexpr double kRevealDuration = 2.5;
    static constexpr double kFullScreenRechecks[] = {0, 0.7, 1.6};

    // `makePanel` builds the window of a new record (see makeNotchPanel); the
    // window comes back configured as a KeyablePanel and not shown.
    NotchSurfaces(Screens &screens, DisplayPrefs &displayPrefs, SettingsModel &settings,
        WindowList &windowList, OverlayWindows &overlay, Scheduler &scheduler, PanelFactory makePanel,
        QObject *parent = nullptr);
    ~NotchSurfaces() override;
    Q_DISABLE_COPY_MOVE(NotchSurfaces)

    // Makes the panels match the screens, then the full-screen check, then onSynced.
    void syncSurfaces();
    // A screen changed: syncSurfaces 0.5 s after the last of a burst.
    void screensChanged();
    // The workspace or the active window changed: checkFullScreen now, 0.7 s and 1.6 s from now.
    void fullScreenMayHaveChanged();
    // Sets each live panel's fullScreenCovered from the window list.
    void checkFullScreen();
    // The panels' part of hiding from capture: records the state asked for on
    // every live and retiring panel and replaces a panel whose window system
    // kept another state. The centre card, the edge glow and the privacy line
    // of the setting are the shell's.
    void applyHideFromCapture(bool hidden);

    // Run at the end of every syncSurfaces: the shell runs the hover engine.
    std::function<void()> onSynced;

    // Keyed by screen name.
    [[nodiscard]] const SurfaceMap &surfaces() const { return m_surfaces; }
    [[nodiscard]] const SurfaceMap &retiringSurfaces() const { return m_retiringSurfaces; }

    // A desktop position (origin at the primary screen's top left, y down, as
    // the pointer reports it) in the screens' frame coordinates (origin at the
    // primary screen's bottom left, y up), where hover zones are measured.
    [[nodiscard]] QPointF frameCoordinates(const QPointF &desktop) const;
    // A rectangle in frame coordinates back in desktop coordinates; empty stays empty.
    [[nodiscard]] QRectF desktopCoordinates(const QRectF &frame) const;

    // Stands in for the window system's sharing state of a window (-1 unknown,
    // 0 none, 1 read-only), which X11 never reports.
    std::function<int(const QWindow &)> sharingStateForTesting;

private:
    std::unique_ptr<OverlaySurface> makeSurface(const Screen &screen);
    // The record's sizes (notch, hover width, layout model) and its style, from its screen and the
    // display preferences; touches no window, so a record can be laid out before its panel is made.
    void sizeLayout(OverlaySurface &surface);
    void layoutSurface(OverlaySurface &surface);
    void revealSurface(OverlaySurface &surface);
    void replacePanel(OverlaySurface &surface, bool hidden);
    void attach(QQuickWindow &panel);
    void retireSweep();
    void debounce(std::unique_ptr<ScheduledWork> &slot, double after, std::function<void()> action);
    [[nodiscard]] int sharingState(const QWindow &window) const;

    Screens &m_screens;
    DisplayPrefs &m_displayPrefs;
    SettingsModel &m_settings;
    WindowList &m_windowList;
    OverlayWindows &m_overlay;
    Scheduler &m_scheduler;
    PanelFactory m_makePanel;

    SurfaceMap m_surfaces;
    SurfaceMap m_retiringSurfaces;
    std::unique_ptr<ScheduledWork> m_surfaceLayoutWork;
    std::unique_ptr<ScheduledWork> m_retireSweepWork;
    std::vector<std::unique_ptr<ScheduledWork>> m_fullScreenRecheck;
};

} // namespace brevane

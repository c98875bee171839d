#pragma once

#include "core/surface/live_activity_kind.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevane {

class ActivityModel;
class DragPasteboard;
class NotchSurfaces;
class PointerMonitor;
class ScheduledWork;
class Scheduler;
class SettingsModel;
struct OverlaySurface;

// Decides for every notch panel at once, from the pointer and a few flags,
// whether it is open, peeks, has files dragged over it, and whether its window
// takes the pointer at all; writes each answer into the panel's layout record
// and window only when it changes, tells the drag clipboard where a drag
// over a closed notch is to be heard, and tells the card model whether the
// pointer is at some panel. It runs on every pointer movement anywhere on the
// desktop, on each left press and release, every 1/30 s while the left button
// is held, when a dwell delay has passed, and when the shell asks (after a
// card is shown, after the panels are rebuilt). Nothing runs while the pointer
// rests.
//
// The pointer monitor hears the pointer only over X11 windows under XWayland;
// the panels' own windows also report it as it enters, crosses, presses and
// leaves what they draw. A pointer that left a panel's window for a window
// the X server cannot see stays where it was last seen: it counts as away
// from every panel until it is seen anywhere else. The monitor is told
// while the pointer is inside a panel's window, so that it can see to the
// leave being heard where XWayland would lose it.
//
// The application shell owns one next to NotchSurfaces and installs
// closeAllPanels as the card model's user-dismiss hook. Main thread only.
class HoverEngine : public QObject
{
    Q_OBJECT

public:
    // Seconds between drag polls while the left button is held.
    static constexpr double kDragPollInterval = 1.0 / 30.0;

    // `liveKinds` answers the live-activity model's kinds; it is asked only
    // when the resting target may widen, so the model may be made on first use.
    HoverEngine(NotchSurfaces &surfaces, PointerMonitor &pointer, DragPasteboard &dragPasteboard,
        SettingsModel &settings, ActivityModel &activity, std::function<QList<LiveActivityKind>()> liveKinds,
        Scheduler &scheduler, QObject *parent = nullptr);
    ~HoverEngine() override;
    Q_DISABLE_COPY_MOVE(HoverEngine)

    // The engine. `dragging`: the left button may be dragging something (a
    // drag move or a poll tick); `clicked`: this run is for a left press.
    void updateSurfaceHover(bool dragging, bool clicked);

    // Listens to the pointer (any earlier listening is dropped first), starts
    // it, and runs the engine once.
    void installMouseMonitors();

    // The poll around a left press made at `pressedAt` (the display's clock):
    // notes the drag clipboard's change count as it stood at the press, then
    // runs the engine as dragging every 1/30 s until stopDragPoll.
    void startDragPoll(quint32 pressedAt);
    void stopDragPoll();

    // Something is being dragged: a button is held and something new took
    // the drag clipboard since the last left press.
    [[nodiscard]] bool isDragInFlight();
    // ... and it offers file URLs. The clipboard's contents are asked only
    // when a drag is in flight.
    [[nodiscard]] bool isFileDragInFlight();

    // The user dismissed a card: every panel not taking a file drop closes and
    // turns click-through, and stays closed until the pointer has left every
    // panel's zone (or the shell ends the hold for a new card).
    void closeAllPanels();

    // Whether a panel's window may let the pointer through over a card
    // without controls (OverlayWindows::inputShapesHonoured); where it may
    // not, it takes the pointer wherever it draws.
    void setClickThroughAllowed(bool allowed) { m_clickThroughAllowed = allowed; }

    [[nodiscard]] bool panelHeldShutUntilExit() const { return m_panelHeldShutUntilExit; }
    void setPanelHeldShutUntilExit(bool held) { m_panelHeldShutUntilExit = held; }

protected:
    // The panels' windows' pointer events.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The pointer's position in frame coordinates, or none while it is away
    // from every window the X server sees.
    [[nodiscard]] std::optional<QPointF> pointerPosition();
    [[nodiscard]] bool isPanel(const QObject *object) const;
    void scheduleDwellCheck(OverlaySurface &surface, bool wanted, double remaining);
    void dragPollTick();

    NotchSurfaces &m_surfaces;
    PointerMonitor &m_pointer;
    DragPasteboard &m_dragPasteboard;
    SettingsModel &m_settings;
    ActivityModel &m_activity;
    std::function<QList<LiveActivityKind>()> m_liveKinds;
    Scheduler &m_scheduler;

    bool m_panelHeldShutUntilExit = false;
    bool m_filtering = false;
    bool m_clickThroughAllowed = true;
    // Where the system last saw the pointer as it left a panel's window for
    // one the X server cannot see: the pointer is away while it reports that.
    std::optional<QPointF> m_leftAt;
    long m_dragPasteboardCountAtMouseDown = 0;
    std::unique_ptr<ScheduledWork> m_dragPollTimer;
    std::vector<QMetaObject::Connection> m_mouseMonitors;
};

} // namespace brevane

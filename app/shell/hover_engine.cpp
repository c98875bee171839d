#include "app/shell/hover_engine.h"

#include "app/cards/activity_model.h"
#include "app/cards/card_presentation.h"
#include "app/cards/settings_model.h"
#include "app/shell/notch_surfaces.h"
#include "core/surface/app_kit_rect.h"
#include "core/surface/hover_zone.h"
#include "core/surface/live_activity_layout.h"
#include "core/surface/open_mode.h"
#include "core/surface/open_policy.h"
#include "platform/dispatch/scheduler.h"
#include "platform/logging/logging.h"
#include "platform/pointer/drag_pasteboard.h"
#include "platform/pointer/pointer_monitor.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>

namespace brevane {

namespace {

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// Touches the window only when its click-through state really changes.
void setClickThrough(QQuickWindow &panel, bool clickThrough)
{
    if (panel.flags().testFlag(Qt::WindowTransparentForInput) != clickThrough)
        panel.setFlag(Qt::WindowTransparentForInput, clickThrough);
}

} // namespace

HoverEngine::HoverEngine(NotchSurfaces &surfaces, PointerMonitor &pointer, DragPasteboard &dragPasteboard,
    SettingsModel &settings, ActivityModel &activity, std::function<QList<LiveActivityKind>()> liveKinds,
    Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_surfaces(surfaces)
    , m_pointer(pointer)
    , m_dragPasteboard(dragPasteboard)
    , m_settings(settings)
    , m_activity(activity)
    , m_liveKinds(std::move(liveKinds))
    , m_scheduler(scheduler)
{ }

HoverEngine::~HoverEngine()
{
    for (const QMetaObject::Connection &connection : m_mouseMonitors)
        disconnect(connection);
    if (m_filtering && qApp)
        qApp->removeEventFilter(this);
}

std::optional<QPointF> HoverEngine::pointerPosition()
{
    const QPointF desktop = m_pointer.position();
    if (m_leftAt) {
        if (desktop == *m_leftAt)
            return std::nullopt;
        m_leftAt.reset();
    }
    return m_surfaces.frameCoordinates(desktop);
}

void HoverEngine::updateSurfaceHover(bool dragging, bool clicked)
{
    const std::optional<QPointF> pointer = pointerPosition();
    const QDateTime now = m_scheduler.now();
    const OpenMode mode = openModeFromRawValue(m_settings.openMode()).value_or(OpenMode::hover);
    const double delay = OpenPolicy::clampedDelay(m_settings.hoverDelay());
    const bool dragInFlight = dragging && isDragInFlight();
    const bool fileDrag = dragInFlight && m_dragPasteboard.canReadFileURLs();
    const std::optional<ActivityItem> &current = m_activity.current();
    const bool cardUp = current.has_value() && m_settings.showCardsInNotch();
    // Whether the card takes the pointer with its reply row hidden and shown
    // (the row shows while the panel is open over it).
    const CardPresentation card = cardUp ? CardPresentation(*current) : CardPresentation();
    const bool cardTakesPointer[2] = {card.takesPointer(false), card.takesPointer(true)};

    // Asked at most once a run, and only when a resting target could widen.
    std::optional<bool> widens;
    const auto widensHoverTarget = [&] {
        if (!widens)
            widens = m_liveKinds && LiveActivityLayout::widensHoverTarget(m_liveKinds());
        return *widens;
    };

    bool anyInside = false;
    QRectF listenArea;
    for (const auto &[name, record] : m_surfaces.surfaces()) {
        OverlaySurface &surface = *record;
        LayoutModel &layout = surface.layout;
        const QRectF screen = surface.screen.notchGeometry().frame;
        const double collapsedHeight = surface.collapsed.height();
        const bool expanded = layout.hovering() || cardUp;

        QRectF zone = HoverZone::rect(screen, collapsedHeight, surface.hoverWidth, layout.presentedSize(),
            layout.panelWidth(), expanded, fileDrag);
        // A wing other than music sits on the leading side: it is part of the target.
        if (!expanded && !fileDrag && widensHoverTarget())
            zone = HoverZone::restingRect(screen, collapsedHeight, surface.hoverWidth, layout.restingWidth());
        const double rowHeight = std::max(collapsedHeight, layout.menuBarHeight());
        if (!expanded && layout.peeking()) {
            if (const std::optional<QRectF> peek = HoverZone::peekRect(screen, rowHeight, layout.peekSize()))
                zone = AppKitRect::united(zone, *peek);
        }
        // Within the menu-bar row only a neck as wide as the notch target counts.
        const QList<QRectF> rects = expanded || layout.peeking() ? HoverZone::trimmedToMenuBarRow(
                                        zone, screen, rowHeight, surface.hoverWidth + 2 * HoverZone::edgeSlop)
                                                                 : QList<QRectF> {zone};
        const bool inside = pointer && HoverZone::containsPointer(rects, *pointer);

        OpenPolicy::Output decision = OpenPolicy::Output::rest;
        bool dwelling = false;
        if (expanded) {
            decision.open = inside && !m_panelHeldShutUntilExit;
            surface.restingSince.reset();
        } else if (inside) {
            if (!surface.restingSince)
                surface.restingSince = now;
            decision = OpenPolicy::closed(mode, true, m_panelHeldShutUntilExit, fileDrag,
                secondsBetween(*surface.restingSince, now), delay, clicked);
            dwelling = mode == OpenMode::delay && !decision.open;
        } else {
            surface.restingSince.reset();
            decision = OpenPolicy::closed(
                mode, false, m_panelHeldShutUntilExit, fileDrag, std::nullopt, delay, clicked);
        }
        anyInside = anyInside || inside;

        const double dwelt = surface.restingSince ? secondsBetween(*surface.restingSince, now) : 0.0;
        scheduleDwellCheck(surface, dwelling, delay - dwelt);

        // The view animates each of these; it sees a write only on a real change.
        if (layout.hovering() != decision.open)
            layout.setHovering(decision.open);
        const bool peeking = decision.peek && m_settings.peekNowPlaying();
        if (layout.peeking() != peeking)
            layout.setPeeking(peeking);
        const bool dragActive = fileDrag && inside;
        if (layout.dragActive() != dragActive)
            layout.setDragActive(dragActive);

        bool accept = false;
        if (!m_clickThroughAllowed)
            // The window covers only what the panel draws, and where input
            // shapes do not hold it takes the pointer there anyway: taking
            // it is also how it hears the pointer leave.
            accept = true;
        else if (cardUp && cardTakesPointer[layout.hovering() ? 1 : 0])
            // Over a card with a control the window takes the pointer, so its
            // buttons can be pressed; elsewhere the band stays click-through.
            accept = inside;
        else if (layout.dragActive() || cardUp)
            // A card without controls never catches clicks; a file drop does.
            accept = inside && layout.dragActive();
        else
            accept = inside && layout.hovering();
        // A source offering few types names them only to the window under the
        // pointer, so the notch takes the pointer while anything is dragged
        // over it to learn whether files come. The source holds the pointer
        // for the whole drag, so no click lands on the notch meanwhile.
        accept = accept || (inside && dragInFlight);
        setClickThrough(*surface.panel, !accept);
        // A closed notch may draw nothing for the source to find under the
        // pointer; the drag clipboard listens there instead until it opens.
        if (inside && dragInFlight && !layout.hovering()) {
            for (const QRectF &rect : rects)
                listenArea = listenArea.united(rect);
        }
    }
    m_dragPasteboard.listenOver(m_surfaces.desktopCoordinates(listenArea));

    if (m_panelHeldShutUntilExit && !anyInside)
        m_panelHeldShutUntilExit = false;
    if (m_activity.hovering() != anyInside)
        m_activity.setHovering(anyInside);
}

void HoverEngine::scheduleDwellCheck(OverlaySurface &surface, bool wanted, double remaining)
{
    if (!wanted) {
        surface.dwellCheck.reset();
        return;
    }
    // A pending check is left alone: the time it waits for has not moved.
    if (surface.dwellCheck && surface.dwellCheck->isPending())
        return;
    OverlaySurface *record = &surface; // the record owns the work, so it outlives it
    const QPointer<HoverEngine> engine(this);
    surface.dwellCheck = m_scheduler.schedule(std::max(remaining + 0.01, 0.02), [record, engine] {
        record->dwellCheck.reset();
        if (engine)
            engine->updateSurfaceHover(false, false);
    });
}

void HoverEngine::installMouseMonitors()
{
    for (const QMetaObject::Connection &connection : m_mouseMonitors)
        disconnect(connection);
    m_mouseMonitors.clear();
    // One monitor sees the pointer over every window, this application's included.
    m_mouseMonitors.push_back(connect(&m_pointer, &PointerMonitor::moved, this,
        [this](bool leftDragging) { updateSurfaceHover(leftDragging, false); }));
    m_mouseMonitors.push_back(connect(&m_pointer, &PointerMonitor::leftPressed, this, [this](quint32 time) {
        updateSurfaceHover(false, true);
        startDragPoll(time);
    }));
    m_mouseMonitors.push_back(connect(&m_pointer, &PointerMonitor::leftReleased, this, [this] {
        stopDragPoll();
        updateSurfaceHover(false, false);
    }));
    if (!std::exchange(m_filtering, true))
        qApp->installEventFilter(this);
    if (!m_pointer.start())
        qCWarning(lcShell, "Brevane: no pointer events on this desktop; the notch panels stay closed");
    updateSurfaceHover(false, false);
}

bool HoverEngine::isPanel(const QObject *object) const
{
    for (const auto &[name, record] : m_surfaces.surfaces()) {
        if (record->panel.get() == object)
            return true;
    }
    return false;
}

bool HoverEngine::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Enter && type != QEvent::Leave && type != QEvent::MouseMove
            && type != QEvent::MouseButtonPress)
        || !watched->isWindowType() || !isPanel(watched))
        return false;
    if (type == QEvent::Leave) {
        // Over a window the X server cannot see, the position it reports is
        // the last it saw, inside this window, until the pointer is seen
        // again. (On an X server the pointer also leaves a window that turns
        // click-through under it, and is heard wherever it goes.)
        if (!m_clickThroughAllowed)
            m_leftAt = m_pointer.position();
    } else {
        m_leftAt.reset();
    }
    m_pointer.setInsideOwnWindow(type != QEvent::Leave);
    const bool leftPress =
        type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    // Run once the window is done with the event: what the run changes in
    // the view is then drawn with the window's next frame.
    QMetaObject::invokeMethod(
        this, [this, leftPress] { updateSurfaceHover(false, leftPress); }, Qt::QueuedConnection);
    return false;
}

void HoverEngine::startDragPoll(quint32 pressedAt)
{
    // Not the count now: the press and the clipboard's news come over
    // different connections, and a drag may have taken the clipboard before
    // the press that began it is heard. It is still this press's drag.
    m_dragPasteboardCountAtMouseDown = m_dragPasteboard.changeCountBefore(pressedAt);
    m_dragPollTimer = m_scheduler.schedule(kDragPollInterval, [this] { dragPollTick(); });
}

void HoverEngine::dragPollTick()
{
    m_dragPollTimer = m_scheduler.schedule(kDragPollInterval, [this] { dragPollTick(); });
    updateSurfaceHover(true, false);
}

void HoverEngine::stopDragPoll()
{
    m_dragPollTimer.reset();
}

bool HoverEngine::isDragInFlight()
{
    return m_pointer.anyButtonPressed() && m_dragPasteboard.changeCount() != m_dragPasteboardCountAtMouseDown;
}

bool HoverEngine::isFileDragInFlight()
{
    return isDragInFlight() && m_dragPasteboard.canReadFileURLs();
}

void HoverEngine::closeAllPanels()
{
    m_panelHeldShutUntilExit = true;
    for (const auto &[name, record] : m_surfaces.surfaces()) {
        LayoutModel &layout = record->layout;
        // A panel taking a file drop stays as it is.
        if (layout.dragActive())
            continue;
        if (layout.hovering())
            layout.setHovering(false);
        if (m_clickThroughAllowed)
            setClickThrough(*record->panel, true);
    }
}

} // namespace brevane

#include "app/shell/notch_surfaces.h"

#include "app/cards/settings_model.h"
#include "app/shell/notch_panel.h"
#include "app/surface/display_prefs.h"
#include "core/surface/app_kit_rect.h"
#include "core/surface/full_screen_cover.h"
#include "core/surface/hover_zone.h"
#include "core/surface/panel_metrics.h"
#include "core/surface/surface_style.h"
#include "platform/logging/logging.h"
#include "platform/screens/window_list.h"
#include "platform/screens/window_utilities.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brevane {

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 12);
}

// A rectangle as the layout line writes it: {{x, y}, {width, height}}.
QString describe(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

// The band a panel's view is laid out over; its window covers only what it
// draws there. A window that is no KeyablePanel covers the band itself.
QRect band(const QQuickWindow &panel)
{
    const auto *keyable = qobject_cast<const KeyablePanel *>(&panel);
    return keyable ? keyable->band() : panel.geometry();
}

void setBand(QQuickWindow &panel, const QRect &band)
{
    if (auto *keyable = qobject_cast<KeyablePanel *>(&panel))
        keyable->setBand(band);
    else
        panel.setGeometry(band);
}

void setHiddenFromCapture(QQuickWindow &panel, bool hidden)
{
    if (auto *keyable = qobject_cast<KeyablePanel *>(&panel))
        keyable->setHiddenFromCapture(hidden);
}

} // namespace

NotchSurfaces::NotchSurfaces(Screens &screens, DisplayPrefs &displayPrefs, SettingsModel &settings,
    WindowList &windowList, OverlayWindows &overlay, Scheduler &scheduler, PanelFactory makePanel,
    QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_displayPrefs(displayPrefs)
    , m_settings(settings)
    , m_windowList(windowList)
    , m_overlay(overlay)
    , m_scheduler(scheduler)
    , m_makePanel(std::move(makePanel))
{ }

NotchSurfaces::~NotchSurfaces()
{
    // Pending work refers to the records: it goes before them.
    m_fullScreenRecheck.clear();
    m_retireSweepWork.reset();
    m_surfaceLayoutWork.reset();
}

void NotchSurfaces::syncSurfaces()
{
    QSet<QString> present;
    QSet<QString> eligible;
    const QList<Screen> screens = m_screens.screens();
    for (const Screen &screen : screens) {
        // The name stands for the display number: without one there is no panel.
        if (screen.name.isEmpty())
            continue;
        present.insert(screen.name);
        if (m_displayPrefs.styles().value(DisplayPrefs::key(screen)) == rawValue(SurfaceStyle::off))
            continue;
        eligible.insert(screen.name);

        OverlaySurface *surface = nullptr;
        bool isNew = false;
        if (const auto live = m_surfaces.find(screen.name); live != m_surfaces.end()) {
            surface = live->second.get();
            surface->screen = screen;
        } else if (const auto retiring = m_retiringSurfaces.find(screen.name);
                   retiring != m_retiringSurfaces.end()) {
            // Back within the sweep delay: the same panel returns.
            std::unique_ptr<OverlaySurface> record = std::move(retiring->second);
            m_retiringSurfaces.erase(retiring);
            record->screen = screen;
            record->panel->setOpacity(1.0);
            surface = record.get();
            m_surfaces.emplace(screen.name, std::move(record));
        } else {
            std::unique_ptr<OverlaySurface> record = makeSurface(screen);
            surface = record.get();
            m_surfaces.emplace(screen.name, std::move(record));
            isNew = true;
        }

        layoutSurface(*surface);
        if (isNew) {
            // Shown once placed, so a new panel never flashes at the desktop's origin.
            surface->panel->show();
            revealSurface(*surface);
        }
    }

    checkFullScreen();

    for (auto it = m_surfaces.begin(); it != m_surfaces.end();) {
        if (eligible.contains(it->first)) {
            ++it;
            continue;
        }
        const QString name = it->first;
        std::unique_ptr<OverlaySurface> record = std::move(it->second);
        it = m_surfaces.erase(it);
        if (present.contains(name)) {
            // The screen is still there with its style set to "off": the panel goes now.
            record->panel->hide();
            continue;
        }
        // The screen went away; it may come back within the sweep delay.
        record->panel->setFlag(Qt::WindowTransparentForInput, true);
        record->panel->setOpacity(0.0);
        m_retiringSurfaces[name] = std::move(record);
        debounce(m_retireSweepWork, kRetireSweepDelay, [this] { retireSweep(); });
    }

    if (onSynced)
        onSynced();
}

std::unique_ptr<OverlaySurface> NotchSurfaces::makeSurface(const Screen &screen)
{
    auto record = std::make_unique<OverlaySurface>();
    record->screen = screen;
    // Laid out before its view is made, so that the view starts as it rests
    // instead of springing and fading into it from the model's defaults: at
    // its sizes, and on a quiet screen already revealed (revealSurface ends
    // the reveal).
    sizeLayout(*record);
    if (record->layout.style() == SurfaceStyle::quiet)
        record->layout.setRevealing(true);
    record->panel = m_makePanel(*record);
    Q_ASSERT(record->panel);
    setHiddenFromCapture(*record->panel, m_settings.hideFromCapture());
    attach(*record->panel);
    return record;
}

void NotchSurfaces::attach(QQuickWindow &panel)
{
    if (auto *keyable = qobject_cast<KeyablePanel *>(&panel))
        keyable->attach(m_overlay);
}

void NotchSurfaces::sizeLayout(OverlaySurface &surface)
{
    const Screen &screen = surface.screen;
    const ScreenGeometry geometry = screen.notchGeometry();
    const QRectF frame = geometry.frame;
    const QSizeF notch = screen.notchSize();
    const double menuBarHeight =
        std::max(notch.height(), AppKitRect::maxY(frame) - AppKitRect::maxY(geometry.visibleFrame));
    surface.collapsed = notch;
    surface.hoverWidth = HoverZone::hoverWidth(notch.width());

    LayoutModel &layout = surface.layout;
    const double panelWidth = PanelMetrics::panelWidth(frame.width());
    if (layout.panelWidth() != panelWidth)
        layout.setPanelWidth(panelWidth);
    if (layout.collapsedSize().width() != notch.width() || layout.collapsedSize().height() != notch.height())
        layout.setCollapsedSize(notch);
    if (layout.menuBarHeight() != menuBarHeight)
        layout.setMenuBarHeight(menuBarHeight);
    if (layout.notched() != screen.hasNotch())
        layout.setNotched(screen.hasNotch());
    const SurfaceStyle style = m_displayPrefs.style(screen);
    if (layout.style() != style)
        layout.setStyle(style);
}

void NotchSurfaces::layoutSurface(OverlaySurface &surface)
{
    sizeLayout(surface);

    const Screen &screen = surface.screen;
    const QRectF frame = screen.geometry.frame;
    // The band hangs from the screen's top edge, below the desktop's own top bar, across its whole
    // width. The window is placed in desktop coordinates (the screen's top left is the same there as
    // in the window system's pixels), and the log says the same coordinates that a person's tools
    // (xrandr, xwininfo) show.
    const QPointF origin = screen.notchOrigin();
    const QRect target(QPoint(int(std::lround(origin.x())), int(std::lround(origin.y()))),
        QSize(int(std::lround(frame.width())), int(kPanelHeight)));
    if (band(*surface.panel) == target)
        return;
    setBand(*surface.panel, target);
    qCInfo(lcShell, "%s",
        qPrintable(
            QStringLiteral("Brevane layout: screenFrame=%1 windowFrame=%2 notchH=%3 level=%4%5")
                .arg(describe(QRectF(screen.nativeFrame.topLeft(), frame.size())), describe(QRectF(target)),
                    number(surface.collapsed.height()), QString::number(kPanelLevel),
                    screen.notchInset() > 0 ? QStringLiteral(" belowTopBar=") + number(screen.notchInset())
                                            : QString())));
}

void NotchSurfaces::revealSurface(OverlaySurface &surface)
{
    // Made revealed or not (makeSurface): here the reveal's time starts, as the panel shows.
    if (!surface.layout.revealing())
        return;
    // Owned by the record: a record that goes first takes the work with it.
    OverlaySurface *record = &surface;
    surface.revealEnd =
        m_scheduler.schedule(kRevealDuration, [record] { record->layout.setRevealing(false); });
}

void NotchSurfaces::screensChanged()
{
    debounce(m_surfaceLayoutWork, kLayoutDebounce, [this] { syncSurfaces(); });
}

void NotchSurfaces::retireSweep()
{
    if (m_retiringSurfaces.empty())
        return;
    // A resync still to come may bring a retired screen back.
    if (m_surfaceLayoutWork && m_surfaceLayoutWork->isPending()) {
        debounce(m_retireSweepWork, kRetireSweepDelay, [this] { retireSweep(); });
        return;
    }
    const SurfaceMap retired = std::exchange(m_retiringSurfaces, {});
    for (const auto &[name, record] : retired)
        record->panel->hide();
}

void NotchSurfaces::fullScreenMayHaveChanged()
{
    // Space changes and application switches settle over time: three looks
    // catch the final state.
    m_fullScreenRecheck.clear();
    for (const double at : kFullScreenRechecks)
        m_fullScreenRecheck.push_back(m_scheduler.schedule(at, [this] { checkFullScreen(); }));
}

void NotchSurfaces::checkFullScreen()
{
    if (m_surfaces.empty())
        return;
    const QList<FullScreenCover::Window> windows = m_windowList.windows();
    const auto ownPID = static_cast<qint32>(QCoreApplication::applicationPid());
    for (const auto &[name, surface] : m_surfaces) {
        // Window-list bounds are in the window system's pixels, as the native frame is.
        const bool covered = FullScreenCover::isCovered(surface->screen.nativeFrame, windows, ownPID);
        if (surface->layout.fullScreenCovered() != covered)
            surface->layout.setFullScreenCovered(covered);
    }
}

void NotchSurfaces::applyHideFromCapture(bool hidden)
{
    for (SurfaceMap *map : {&m_surfaces, &m_retiringSurfaces}) {
        for (const auto &[name, surface] : *map) {
            setHiddenFromCapture(*surface->panel, hidden);
            const int state = sharingState(*surface->panel);
            // 0 is "none", 1 "read-only"; an unreadable state is left alone.
            if (state >= 0 && state != (hidden ? 0 : 1))
                replacePanel(*surface, hidden);
        }
    }
}

void NotchSurfaces::replacePanel(OverlaySurface &surface, bool hidden)
{
    // The view holds no state of its own (it all lives in the layout record and
    // the models), so a new view over the same record carries the content over.
    std::unique_ptr<QQuickWindow> fresh = m_makePanel(surface);
    Q_ASSERT(fresh);
    setHiddenFromCapture(*fresh, hidden);
    attach(*fresh);
    QQuickWindow &old = *surface.panel;
    setBand(*fresh, band(old));
    fresh->setFlag(Qt::WindowTransparentForInput, old.flags().testFlag(Qt::WindowTransparentForInput));
    fresh->setOpacity(old.opacity());
    if (old.isVisible())
        fresh->show();
    old.hide();
    const WId oldNumber = old.winId();
    const std::unique_ptr<QQuickWindow> previous = std::exchange(surface.panel, std::move(fresh));
    WindowUtilities::privacyLog(
        QStringLiteral("the window system kept window %1 %2; replaced it with %3, window server now %4")
            .arg(QString::number(oldNumber), hidden ? QStringLiteral("capturable") : QStringLiteral("hidden"),
                QString::number(surface.panel->winId()), QString::number(sharingState(*surface.panel))));
}

void NotchSurfaces::debounce(std::unique_ptr<ScheduledWork> &slot, double after, std::function<void()> action)
{
    // Replacing the handle cancels the pending one; the work empties its slot
    // before it runs, so the action may debounce into the same slot again.
    slot = m_scheduler.schedule(after, [&slot, action = std::move(action)] {
        slot.reset();
        action();
    });
}

int NotchSurfaces::sharingState(const QWindow &window) const
{
    return sharingStateForTesting ? sharingStateForTesting(window) : WindowUtilities::sharingState(window);
}

QPointF NotchSurfaces::frameCoordinates(const QPointF &desktop) const
{
    const QList<Screen> screens = m_screens.screens();
    if (screens.isEmpty())
        return desktop;
    const Screen &primary = screens.first();
    const QPointF origin = primary.nativeFrame.topLeft();
    return QPointF(desktop.x() - origin.x(), primary.geometry.frame.height() - (desktop.y() - origin.y()));
}

QRectF NotchSurfaces::desktopCoordinates(const QRectF &frame) const
{
    const QList<Screen> screens = m_screens.screens();
    if (screens.isEmpty() || frame.isEmpty())
        return frame;
    const Screen &primary = screens.first();
    const QPointF origin = primary.nativeFrame.topLeft();
    return QRectF(frame.x() + origin.x(), origin.y() + primary.geometry.frame.height() - frame.bottom(),
        frame.width(), frame.height());
}

} // namespace brevane

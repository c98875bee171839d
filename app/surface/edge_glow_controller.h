#pragma once

#include "core/cards/activity_item.h"
#include "platform/dispatch/scheduler.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QUuid>

#include <memory>
#include <vector>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace brevane {

class DrawnShape;
class OverlayWindows;
class Screens;

// The short pulse of coloured light around the edges of the main screen that
// draws the eye to a card that just dropped out of the notch. Owns the glow's
// windows while it is up (EdgeGlow.qml in four frameless, click-through windows
// that stay on top, one along each edge as deep as its light; under XWayland,
// where a window takes the pointer over its whole rectangle, each is off the
// screen once its pulse is dark) and closes them 2.3 s after they opened. Given
// the overlay windows, each window is shaped to the part of the band it lights
// while no compositor runs: without one, its transparent part would black out
// the screen under it.
//
// Under XWayland the glow's windows also leave the strip the desktop keeps along
// the screen's top for its own bar (as `screens` reports it): over the bar they
// would take its clicks, and the light rings the area below it instead.
//
// One for the whole run, made by the application shell with its QML engine,
// scheduler, overlay windows and screens, all of which must outlive it; main
// thread only.
class EdgeGlowController : public QObject
{
    Q_OBJECT

public:
    EdgeGlowController(QQmlEngine &engine, Scheduler &scheduler, OverlayWindows *overlay,
        const Screens *screens = nullptr, QObject *parent = nullptr);
    ~EdgeGlowController() override;
    Q_DISABLE_COPY_MOVE(EdgeGlowController)

    // How long a glow window stays up after it opened.
    static constexpr double kCloseDelay = 2.3;
    // Cards remembered as flashed, newest last: enough for every card that can
    // still come back from the queue, without growing for the life of the run.
    static constexpr int kRememberedCards = 64;

    // Shows a fresh glow on the main screen (else the first screen), and closes
    // it kCloseDelay later; a glow that is up starts again in the new colours. With no screen at all
    // the glow that is up goes and nothing shows.
    void flash(CardFlash style);
    // The one flash of a card: flashes for a card id not flashed before and
    // returns true; a card that is presented again (after being pushed aside)
    // does not flash a second time.
    bool flash(const QUuid &cardId, CardFlash style);

    // Kept as the user set it. Linux offers no way to keep a window out of
    // screen capture, so the glow shows in captures either way.
    [[nodiscard]] bool hiddenFromCapture() const { return m_hiddenFromCapture; }
    void setHiddenFromCapture(bool hidden) { m_hiddenFromCapture = hidden; }

    // The glow's colours: the rings' primary colour and the halo's secondary one.
    [[nodiscard]] static QColor primaryColor(CardFlash style);
    [[nodiscard]] static QColor secondaryColor(CardFlash style);

    // The glow's window along the top edge while it is up, else null.
    [[nodiscard]] QQuickWindow *window() const;
    // Every window of the glow while it is up.
    [[nodiscard]] QList<QQuickWindow *> windows() const;

    // The device pixels the glow view (EdgeGlow) lights now, from the window's
    // top left: the band along the edges from its inset to the reach of its
    // widest ring, its outer corners rounded as drawn; nothing while it is dark.
    [[nodiscard]] static QRegion band(const QQuickItem &view, qreal scale);

private Q_SLOTS:
    // Where the glow shows in strips that take the pointer over their whole
    // rectangles, a strip is off the screen while its light is dark.
    void followDarkness();

private:
    void close();

    QQmlEngine &m_engine;
    Scheduler &m_scheduler;
    QPointer<OverlayWindows> m_overlay;
    const Screens *m_screens;
    // A window of the glow, its view (owned by the window) and its shape, which goes first.
    struct Strip
    {
        std::unique_ptr<QQuickWindow> window;
        QQuickItem *view = nullptr;
        std::unique_ptr<DrawnShape> shape;
    };
    std::vector<Strip> m_strips;
    // The place and size of the screen (under XWayland, of its part below the desktop's top bar)
    // the strips were laid out for.
    QRect m_laidOutFor;
    std::unique_ptr<ScheduledWork> m_closeWork;
    QList<QUuid> m_flashedCards;
    bool m_hiddenFromCapture = true;
};

} // namespace brevane

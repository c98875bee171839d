#include "app/surface/edge_glow_controller.h"

#include "app/base/drawn_shape.h"
#include "platform/logging/logging.h"
#include "platform/overlay/overlay_windows.h"
#include "platform/screens/screens.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace brevane {

EdgeGlowController::EdgeGlowController(QQmlEngine &engine, Scheduler &scheduler, OverlayWindows *overlay,
    const Screens *screens, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_scheduler(scheduler)
    , m_overlay(overlay)
    , m_screens(screens)
{ }

EdgeGlowController::~EdgeGlowController()
{
    m_closeWork.reset();
    close();
}

QRegion EdgeGlowController::band(const QQuickItem &view, qreal scale)
{
    if (!view.isVisible() || view.property("level").toReal() <= 0)
        return {};
    const qreal inset = view.property("edgeInset").toReal();
    const qreal width = view.property("bandWidth").toReal();
    const qreal radius = view.property("cornerRadius").toReal();
    const QRectF outer = view.mapRectToScene(view.boundingRect()).adjusted(inset, inset, -inset, -inset);
    const QRectF inner = outer.adjusted(width, width, -width, -width);
    // A ring wider than the corner's radius leaves a square hole, as a Qt
    // Quick Rectangle's border does.
    return DrawnShape::roundedRect(outer, radius, scale)
        - DrawnShape::roundedRect(inner, std::max<qreal>(0, radius - width), scale);
}

QColor EdgeGlowController::primaryColor(CardFlash style)
{
    switch (style) {
    case CardFlash::red:
        return QColor::fromRgbF(1.0f, 0.231f, 0.188f);
    case CardFlash::orange:
        return QColor::fromRgbF(1.0f, 0.584f, 0.0f);
    case CardFlash::green:
        return QColor::fromRgbF(0.204f, 0.78f, 0.349f);
    }
    return QColor::fromRgbF(1.0f, 0.231f, 0.188f);
}

QColor EdgeGlowController::secondaryColor(CardFlash style)
{
    const QColor yellow = QColor::fromRgbF(1.0f, 0.8f, 0.0f);
    switch (style) {
    case CardFlash::red:
    case CardFlash::orange:
        return yellow;
    case CardFlash::green:
        return QColor::fromRgbF(0.0f, 0.78f, 0.745f); // mint
    }
    return yellow;
}

bool EdgeGlowController::flash(const QUuid &cardId, CardFlash style)
{
    if (m_flashedCards.contains(cardId))
        return false;
    m_flashedCards.append(cardId);
    while (m_flashedCards.size() > kRememberedCards)
        m_flashedCards.removeFirst();
    flash(style);
    return true;
}

void EdgeGlowController::flash(CardFlash style)
{
    m_closeWork.reset();

    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    if (!screen) {
        close();
        return;
    }
    const bool inStrips = m_overlay && !m_overlay->inputShapesHonoured();
    QRect whole = screen->geometry();
    if (inStrips && m_screens) {
        if (const std::optional<Screen> known = m_screens->screen(screen->name()))
            whole.setTop(whole.top() + int(std::ceil(known->notchInset())));
    }
    // A glow that is up lights again from the start in the new colours: a flood of cards (a phone's
    // thousands of texts) flashes the windows that are up, not windows and views built for each card.
    if (!m_strips.empty() && m_strips.front().window->screen() == screen && m_laidOutFor == whole) {
        for (const Strip &strip : m_strips) {
            strip.view->setProperty("primaryColor", primaryColor(style));
            strip.view->setProperty("secondaryColor", secondaryColor(style));
            QMetaObject::invokeMethod(strip.view, "restart");
        }
        m_closeWork = m_scheduler.schedule(kCloseDelay, [this] { close(); });
        return;
    }
    close();

    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Brevane/EdgeGlow.qml")));
    const auto makeView = [&]() -> QQuickItem * {
        QObject *object = component.createWithInitialProperties({
            {QStringLiteral("primaryColor"), primaryColor(style)},
            {QStringLiteral("secondaryColor"), secondaryColor(style)},
        });
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item) {
            qCWarning(lcSurface) << "Brevane edge glow: the glow view would not load:"
                                 << component.errorString();
            delete object;
        }
        return item;
    };
    QQuickItem *first = makeView();
    if (!first)
        return;

    // The glow shows in four windows, one along each edge, each as deep as its light reaches. One
    // window over the whole screen is drawn whole on the main thread: its first frame alone, filling a
    // fresh buffer the size of the screen, took tens of milliseconds (the longest turn of a phone's
    // flood of VIP texts), and every frame of the pulse cleared and sent all of it. Under XWayland, where
    // a compositor hands a window every click over its rectangle whatever its input shape, they ring
    // the screen below the desktop's top bar, whose clicks are the bar's. The windows are placed exactly
    // where they go, so the window manager is bypassed, which also shows them on every workspace.
    const int reach =
        int(std::ceil(first->property("edgeInset").toReal() + first->property("bandWidth").toReal()));
    const int w = whole.width();
    const int h = whole.height();
    QList<QRect> pieces {QRect(0, 0, w, reach), QRect(0, h - reach, w, reach),
        QRect(0, reach, reach, h - 2 * reach), QRect(w - reach, reach, reach, h - 2 * reach)};
    for (QRect &piece : pieces)
        piece.translate(whole.topLeft());
    const Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint
        | Qt::BypassWindowManagerHint;

    for (const QRect &piece : std::as_const(pieces)) {
        QQuickItem *item = m_strips.empty() ? first : makeView();
        if (!item)
            break;
        Strip strip;
        strip.window = std::make_unique<QQuickWindow>();
        QQuickWindow &window = *strip.window;
        window.setFlags(flags);
        window.setColor(Qt::transparent);
        window.setScreen(screen);
        window.setGeometry(piece);
        item->setParentItem(window.contentItem());
        item->setParent(&window);
        // Each window shows its part of one view laid over the whole screen (below its top bar).
        item->setSize(whole.size());
        item->setPosition(QPointF(whole.topLeft() - piece.topLeft()));
        window.create();
        if (m_overlay) {
            strip.shape = std::make_unique<DrawnShape>(
                window, *m_overlay, [item, &window] { return band(*item, window.devicePixelRatio()); });
            // The glow starts dark, mapped with an empty shape: its light reshapes
            // it as it changes, not a frame later.
            QQmlProperty(item, QStringLiteral("level"))
                .connectNotifySignal(strip.shape.get(), SLOT(update()));
        }
        // Dark, a strip would take every click over its rectangle until the glow closes, 0.64 s
        // after the pulse ends.
        if (inStrips)
            QQmlProperty(item, QStringLiteral("dark")).connectNotifySignal(this, SLOT(followDarkness()));
        strip.view = item;
        window.show();
        m_strips.push_back(std::move(strip));
    }
    m_laidOutFor = whole;

    m_closeWork = m_scheduler.schedule(kCloseDelay, [this] { close(); });
}

void EdgeGlowController::followDarkness()
{
    if (!m_overlay)
        return;
    for (const Strip &strip : m_strips) {
        if (strip.view->property("dark").toBool())
            m_overlay->withdraw(*strip.window);
        else
            m_overlay->restore(*strip.window);
    }
}

void EdgeGlowController::close()
{
    // Each shape goes before its window.
    m_strips.clear();
}

QQuickWindow *EdgeGlowController::window() const
{
    return m_strips.empty() ? nullptr : m_strips.front().window.get();
}

QList<QQuickWindow *> EdgeGlowController::windows() const
{
    QList<QQuickWindow *> out;
    for (const Strip &strip : m_strips)
        out << strip.window.get();
    return out;
}

} // namespace brevane

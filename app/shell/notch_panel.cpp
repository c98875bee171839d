#include "app/shell/notch_panel.h"

#include "app/base/drawn_shape.h"
#include "app/calendar/calendar_model.h"
#include "app/calendar/focus_timer_model.h"
#include "app/calendar/reminders_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "app/media/audio_levels_model.h"
#include "app/media/battery_model.h"
#include "app/media/lyrics_model.h"
#include "app/media/now_playing_model.h"
#include "app/media/shelf_model.h"
#include "app/media/volume_model.h"
#include "app/messages/ai_store.h"
#include "app/shell/overlay_surface.h"
#include "app/surface/card_desktop.h"
#include "app/surface/click_to_type.h"
#include "app/surface/live_activity_model.h"
#include "platform/logging/logging.h"
#include "platform/overlay/overlay_windows.h"

#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QUrl>

#include <utility>

namespace brevane {

namespace {

// The bounds of every visible item under `root` that draws something, in the
// root's coordinates.
void addDrawnBounds(const QQuickItem &root, const QQuickItem &item, QRectF &bounds)
{
    if (!item.isVisible() || item.opacity() <= 0)
        return;
    if (&item != &root && item.flags().testFlag(QQuickItem::ItemHasContents))
        bounds |= item.mapRectToItem(&root, item.boundingRect());
    const QList<QQuickItem *> children = item.childItems();
    for (const QQuickItem *child : children)
        addDrawnBounds(root, *child, bounds);
}

} // namespace

KeyablePanel::KeyablePanel(QQmlEngine *engine, QWindow *parent)
    : QQuickView(engine, parent)
{
    setFlags(kFlags);
    setColor(Qt::transparent);
    setTitle(QStringLiteral("Brevane notch"));
    setGeometry(QRect(QPoint(0, 0), kInitialSize));
    // Every change of what shows comes with a frame: the window follows it
    // before the frame is drawn.
    connect(this, &QQuickWindow::afterAnimating, this, &KeyablePanel::fitToDrawing);
    // Showing the window puts it on the screen: it goes off again if it has nothing to draw.
    connect(this, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) {
            m_withdrawn = false;
            fitToDrawing();
        }
    });
}

KeyablePanel::~KeyablePanel()
{
    // The keyboard is not handed back from a window half destroyed, nor is it shaped.
    m_clickToType.reset();
    m_shape.reset();
}

void KeyablePanel::attach(OverlayWindows &overlay)
{
    m_overlay = &overlay;
    m_clickToType = std::make_unique<ClickToType>(
        *this,
        [this] {
            if (m_overlay)
                m_overlay->takeKeyboard(*this);
        },
        [this] {
            if (m_overlay)
                m_overlay->returnKeyboard(*this);
        });
    m_shape = std::make_unique<DrawnShape>(*this, overlay, [this] { return drawnRegion(); });
    fitToDrawing();
}

QRegion KeyablePanel::drawnRegion() const
{
    return DrawnShape::drawnItems(*this);
}

void KeyablePanel::setBand(const QRect &band)
{
    m_band = band;
    QQuickItem *root = rootObject();
    if (!root) {
        setGeometry(band);
        return;
    }
    root->setSize(band.size());
    if (root->property("drawsAnything").isValid() && !m_watchesDrawing) {
        // A window off the screen draws no frames: what comes into view says
        // so itself.
        m_watchesDrawing = true;
        QQmlProperty(root, QStringLiteral("drawsAnything")).connectNotifySignal(this, SLOT(fitToDrawing()));
    }
    fitToDrawing();
}

void KeyablePanel::fitToDrawing()
{
    QQuickItem *root = rootObject();
    if (!root || m_band.isEmpty())
        return;
    QRectF drawn;
    addDrawnBounds(*root, *root, drawn);
    // A pixel of room for antialiased edges.
    const QRect within = drawn.isEmpty()
        ? QRect()
        : drawn.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(QPoint(0, 0), m_band.size());
    // Between a change and its first drawn frame (a card or the panel about
    // to grow out of the notch) the window stays as it is, on the screen.
    const bool drawing = !within.isEmpty() || root->property("drawsAnything").toBool();
    if (m_overlay && drawing == m_withdrawn) {
        m_withdrawn = !drawing;
        if (m_withdrawn)
            m_overlay->withdraw(*this);
        else
            m_overlay->restore(*this);
    }
    if (within.isEmpty())
        return;
    const QRect target = within.translated(m_band.topLeft());
    // The view stays where the band puts it on the desktop, whatever part of
    // it the window shows.
    const QPointF offset = QPointF(m_band.topLeft() - target.topLeft());
    if (root->position() != offset)
        root->setPosition(offset);
    if (geometry() == target)
        return;
    setGeometry(target);
    // Qt gives a window that takes the pointer an input region of the size it
    // has at that moment and never grows it with the window; unshaped, no
    // region at all lets the whole window take the pointer, whatever its size.
    if (m_overlay && m_overlay->compositing() && !flags().testFlag(Qt::WindowTransparentForInput))
        m_overlay->clearShape(*this);
}

void KeyablePanel::resizeEvent(QResizeEvent *event)
{
    // A view over a band keeps the band's size whatever the window's; only a
    // bare panel's view follows the window.
    if (rootObject() && !m_band.isEmpty())
        QQuickWindow::resizeEvent(event);
    else
        QQuickView::resizeEvent(event);
}

std::unique_ptr<QQuickWindow> makeNotchPanel(
    QQmlEngine &engine, OverlaySurface &surface, const NotchViewModels &models, bool hiddenFromCapture)
{
    auto panel = std::make_unique<KeyablePanel>(&engine);
    panel->setHiddenFromCapture(hiddenFromCapture);
    panel->setResizeMode(QQuickView::SizeRootObjectToView);
    panel->setInitialProperties({
        {QStringLiteral("layout"), QVariant::fromValue<QObject *>(&surface.layout)},
        {QStringLiteral("model"), QVariant::fromValue<QObject *>(models.activity)},
        {QStringLiteral("settings"), QVariant::fromValue<QObject *>(models.settings)},
        {QStringLiteral("nowPlaying"), QVariant::fromValue<QObject *>(models.nowPlaying)},
        {QStringLiteral("live"), QVariant::fromValue<QObject *>(models.live ? &models.live() : nullptr)},
        {QStringLiteral("aiStore"), QVariant::fromValue<QObject *>(models.aiStore)},
        {QStringLiteral("desktop"), QVariant::fromValue<QObject *>(models.desktop)},
        {QStringLiteral("shelf"), QVariant::fromValue<QObject *>(models.panel.shelf)},
        {QStringLiteral("battery"), QVariant::fromValue<QObject *>(models.panel.battery)},
        {QStringLiteral("calendar"), QVariant::fromValue<QObject *>(models.panel.calendar)},
        {QStringLiteral("reminders"), QVariant::fromValue<QObject *>(models.panel.reminders)},
        {QStringLiteral("timer"), QVariant::fromValue<QObject *>(models.panel.timer)},
        {QStringLiteral("lyrics"), QVariant::fromValue<QObject *>(models.panel.lyrics)},
        {QStringLiteral("audioLevels"), QVariant::fromValue<QObject *>(models.panel.audioLevels)},
        {QStringLiteral("volume"), QVariant::fromValue<QObject *>(models.panel.volume)},
    });
    panel->setSource(QUrl(QStringLiteral("qrc:/Brevane/NotchView.qml")));
    if (panel->status() == QQuickView::Error) {
        const QList<QQmlError> errors = panel->errors();
        for (const QQmlError &error : errors)
            qCWarning(lcShell, "Brevane notch: %s", qPrintable(error.toString()));
    }
    return panel;
}

} // namespace brevane

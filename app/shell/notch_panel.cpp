#include "app/shell/notch_panel.h"

#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "app/media/now_playing_model.h"
#include "app/messages/ai_store.h"
#include "app/shell/overlay_surface.h"
#include "app/surface/click_to_type.h"
#include "app/surface/live_activity_model.h"
#include "platform/logging/logging.h"
#include "platform/overlay/overlay_windows.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <utility>

namespace brevane {

KeyablePanel::KeyablePanel(QQmlEngine *engine, QWindow *parent)
    : QQuickView(engine, parent)
{
    setFlags(kFlags);
    setColor(Qt::transparent);
    setTitle(QStringLiteral("Brevane notch"));
    setGeometry(QRect(QPoint(0, 0), kInitialSize));
}

KeyablePanel::~KeyablePanel()
{
    // The keyboard is not handed back from a window half destroyed.
    m_clickToType.reset();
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
    connect(&overlay, &OverlayWindows::compositingChanged, this, &KeyablePanel::updateShape);
    // Every frame, before it is drawn: what shows moves only when a frame follows.
    connect(this, &QQuickWindow::afterAnimating, this, &KeyablePanel::updateShape);
    updateShape();
}

namespace {

void addDrawn(const QQuickItem &item, qreal scale, QRegion &region)
{
    if (!item.isVisible() || item.opacity() <= 0)
        return;
    if (item.flags().testFlag(QQuickItem::ItemHasContents)) {
        const QRectF bounds = item.mapRectToScene(item.boundingRect());
        const QRectF pixels(bounds.topLeft() * scale, bounds.size() * scale);
        region += pixels.toAlignedRect();
    }
    const QList<QQuickItem *> children = item.childItems();
    for (const QQuickItem *child : children)
        addDrawn(*child, scale, region);
}

} // namespace

QRegion KeyablePanel::drawnRegion() const
{
    QRegion region;
    addDrawn(*contentItem(), devicePixelRatio(), region);
    return region & QRect(QPoint(0, 0), size() * devicePixelRatio());
}

void KeyablePanel::updateShape()
{
    if (!m_overlay)
        return;
    if (m_overlay->compositing()) {
        if (std::exchange(m_shape, std::nullopt))
            m_overlay->clearShape(*this);
        return;
    }
    const QRegion drawn = drawnRegion();
    if (m_shape == drawn)
        return;
    m_shape = drawn;
    m_overlay->setShape(*this, drawn);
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

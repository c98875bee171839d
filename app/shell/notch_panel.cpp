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
}

QRegion KeyablePanel::drawnRegion() const
{
    return DrawnShape::drawnItems(*this);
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

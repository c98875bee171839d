#include "app/surface/surface_feature.h"

#include "app/base/app_context.h"
#include "app/calendar/calendar_feature.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/media/media_feature.h"
#include "app/messages/messages_feature.h"
#include "app/surface/card_desktop.h"
#include "app/surface/center_card_controller.h"
#include "app/surface/display_prefs.h"
#include "app/surface/edge_glow_controller.h"
#include "app/surface/history_window.h"
#include "app/surface/live_activity_model.h"
#include "core/cards/card_effects.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/url_opener.h"
#include "platform/dispatch/scheduler.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <utility>

namespace brevane {

using namespace Qt::StringLiterals;

SurfaceFeature::SurfaceFeature(AppContext &context, CardsFeature &cards, MessagesFeature &messages,
    MediaFeature &media, CalendarFeature &calendar)
    : m_context(context)
    , m_cards(cards)
    , m_messages(messages)
    , m_media(media)
    , m_calendar(calendar)
    , m_displayPrefs(std::make_unique<DisplayPrefs>(context.defaults))
    , m_edgeGlow(std::make_unique<EdgeGlowController>(
          context.engine, context.scheduler, context.overlayWindows.get(), context.screens.get()))
    , m_cardDesktop(std::make_unique<CardDesktop>(*context.urlOpener, *context.clipboard))
    , m_centerCards(std::make_unique<CenterCardController>(context.overlayWindows.get()))
    , m_historyWindow(std::make_unique<HistoryWindow>(context.engine, cards.history(), context.scheduler))
{ }

SurfaceFeature::~SurfaceFeature() = default;

LiveActivityModel &SurfaceFeature::live()
{
    if (!m_live) {
        m_live = std::make_unique<LiveActivityModel>(m_cards.settings(), m_cards.model(),
            m_calendar.calendar(), m_media.nowPlaying(), m_calendar.focusTimer(), m_context.scheduler);
    }
    return *m_live;
}

PanelModels SurfaceFeature::panelModels()
{
    return PanelModels {
        .shelf = &m_media.shelf(),
        .battery = &m_media.battery(),
        .calendar = &m_calendar.calendar(),
        .reminders = &m_calendar.reminders(),
        .timer = &m_calendar.focusTimer(),
        .lyrics = &m_media.lyrics(),
        .audioLevels = &m_media.audioLevels(),
        .volume = &m_media.volume(),
    };
}

void SurfaceFeature::setHiddenFromCapture(bool hidden)
{
    m_centerCards->setHiddenFromCapture(hidden);
    m_edgeGlow->setHiddenFromCapture(hidden);
}

QList<LaunchStep> SurfaceFeature::launchSteps()
{
    return {
        // The centre card's window, its QML and its shape are built with the first card it shows:
        // cards show in the centre only when a person turns that on, and a start need not make a
        // second window that most sessions never map.
        {u"setUpCenterCard"_s, [this] { m_centerCardArmed = true; }},
        {u"currentCardSubscription"_s,
            [this] {
                // The change is handled after the turn that made it, with the
                // card it brought, so a second change in the same turn skips
                // neither card.
                m_observers.push_back(m_cards.model().currentCardChanged.add(
                    [this](const std::optional<ActivityItem> &current) {
                        QMetaObject::invokeMethod(
                            m_centerCards.get(), [this, current] { currentCardChanged(current); },
                            Qt::QueuedConnection);
                    }));
            }},
        {u"registerObservers"_s,
            [this] {
                m_openHistory = m_context.notifications.observe(u"BrevaneOpenHistory"_s, nullptr,
                    [this](const QVariantMap &) { m_historyWindow->open(); });
            }},
    };
}

void SurfaceFeature::currentCardChanged(const std::optional<ActivityItem> &current)
{
    const SettingsModel &settings = m_cards.settings();
    if (current && settings.showCardsInCenter() && m_centerCardArmed)
        m_centerCards->setUp(m_cards.model(), m_messages.aiStore(), m_cardDesktop.get(), m_context.engine);
    m_centerCards->currentCardChanged(current.has_value(), settings.showCardsInCenter());
    if (!current)
        return;
    const std::optional<CardFlash> style =
        CardEffects::flash(*current, settings.edgeFlash(), m_lastFlashedCard);
    if (style)
        flashAfterNextFrame(current->id, *style);
}

// The glow's window is made, mapped and drawn whole on the main thread (tens of milliseconds on a
// busy machine) and the compositor then redraws the whole screen: made first, it held the card it
// points at back by as much. A frame handed to the window system is not yet on the screen: the
// compositor first takes in the card's window, mapped anew, and on a busy machine that took it
// 10-70 ms, so a glow that came after two frames still held the card back (the mirror's first pixel
// 84 ms after the call rather than 25). It comes once six of the card's frames have gone out (about
// a tenth of a second of its drop, while it still draws the eye); at once when no window is on
// screen to wait for, and at the latest a quarter of a second after the card.
void SurfaceFeature::flashAfterNextFrame(const QUuid &card, CardFlash style)
{
    m_pendingFlashes.emplace_back(card, style);
    if (m_pendingFlashes.size() > 1)
        return; // already waiting
    constexpr int kFramesFirst = 6;
    constexpr double kLatest = 0.25;
    m_framesBeforeFlash = kFramesFirst;
    const auto flash = [this] {
        m_flashFallback.reset();
        for (const QMetaObject::Connection &wait : std::exchange(m_flashWaits, {}))
            QObject::disconnect(wait);
        // One remembered id is not enough for "at most once": a card that pushed
        // this one aside flashes in between, so the edge glow remembers the cards
        // it flashed.
        for (const auto &[id, flashStyle] : std::exchange(m_pendingFlashes, {})) {
            if (m_edgeGlow->flash(id, flashStyle))
                m_lastFlashedCard = id;
        }
    };
    const QList<QQuickWindow *> glow = m_edgeGlow->windows();
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->isVisible() && !glow.contains(quick)) {
            // Queued: the window is made once the frame's drawing has returned, not inside it.
            m_flashWaits.push_back(QObject::connect(
                quick, &QQuickWindow::frameSwapped, m_edgeGlow.get(),
                [this, flash] {
                    if (--m_framesBeforeFlash == 0)
                        flash();
                },
                Qt::QueuedConnection));
        }
    }
    if (m_flashWaits.empty())
        flash();
    else
        m_flashFallback = m_context.scheduler.schedule(kLatest, flash);
}

} // namespace brevane

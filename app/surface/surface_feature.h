#pragma once

#include "app/base/feature.h"
#include "app/base/observer_list.h"
#include "core/cards/activity_item.h"
#include "platform/notifications/notification_center.h"

#include <QMetaObject>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace brevane {

class AppContext;
class AudioLevelsModel;
class BatteryModel;
class CalendarFeature;
class CalendarModel;
class CardDesktop;
class CardsFeature;
class CenterCardController;
class DisplayPrefs;
class EdgeGlowController;
class FocusTimerModel;
class HistoryWindow;
class LiveActivityModel;
class LyricsModel;
class MediaFeature;
class MessagesFeature;
class RemindersModel;
class ScheduledWork;
class ShelfModel;
class VolumeModel;

// The models the tiles of a notch view's expanded panel show, owned by the
// features that make them.
struct PanelModels
{
    ShelfModel *shelf = nullptr;
    BatteryModel *battery = nullptr;
    CalendarModel *calendar = nullptr;
    RemindersModel *reminders = nullptr;
    FocusTimerModel *timer = nullptr;
    LyricsModel *lyrics = nullptr;
    AudioLevelsModel *audioLevels = nullptr;
    VolumeModel *volume = nullptr;
};

// The surface area: the display preferences, the edge glow, the centre card,
// the live activities and the history window (made on first use, opened by
// "BrevaneOpenHistory"). The glow and the centre card observe every change
// of the current card: each card flashes the edge at most once, and the
// centre card follows the card when its setting is on.
class SurfaceFeature final : public Feature
{
public:
    SurfaceFeature(AppContext &context, CardsFeature &cards, MessagesFeature &messages, MediaFeature &media,
        CalendarFeature &calendar);
    ~SurfaceFeature() override;
    Q_DISABLE_COPY_MOVE(SurfaceFeature)

    [[nodiscard]] DisplayPrefs &displayPrefs() { return *m_displayPrefs; }
    [[nodiscard]] EdgeGlowController &edgeGlow() { return *m_edgeGlow; }
    [[nodiscard]] CenterCardController &centerCards() { return *m_centerCards; }
    // The desktop layers every card view's links and codes go to.
    [[nodiscard]] CardDesktop &cardDesktop() { return *m_cardDesktop; }
    // Made on first use, with the focus timer.
    [[nodiscard]] LiveActivityModel &live();
    [[nodiscard]] bool hasLive() const { return m_live != nullptr; }
    [[nodiscard]] const std::optional<QUuid> &lastFlashedCard() const { return m_lastFlashedCard; }
    // What each notch view's expanded panel shows (the focus timer made on first use).
    [[nodiscard]] PanelModels panelModels();
    [[nodiscard]] HistoryWindow &historyWindow() { return *m_historyWindow; }

    // Capture hiding of the surface's own windows.
    void setHiddenFromCapture(bool hidden);

    [[nodiscard]] QList<LaunchStep> launchSteps() override;

private:
    void currentCardChanged(const std::optional<ActivityItem> &current);
    void flashAfterNextFrame(const QUuid &card, CardFlash style);

    AppContext &m_context;
    CardsFeature &m_cards;
    MessagesFeature &m_messages;
    MediaFeature &m_media;
    CalendarFeature &m_calendar;
    std::unique_ptr<DisplayPrefs> m_displayPrefs;
    std::unique_ptr<EdgeGlowController> m_edgeGlow;
    std::unique_ptr<CardDesktop> m_cardDesktop;
    std::unique_ptr<CenterCardController> m_centerCards;
    std::unique_ptr<LiveActivityModel> m_live;
    std::unique_ptr<HistoryWindow> m_historyWindow;
    ObservationToken m_openHistory;
    std::optional<QUuid> m_lastFlashedCard;
    // Cards whose edge glow waits for the next frame of the windows on screen, in the order they came,
    // and that wait on each window.
    std::vector<std::pair<QUuid, CardFlash>> m_pendingFlashes;
    std::vector<QMetaObject::Connection> m_flashWaits;
    int m_framesBeforeFlash = 0;
    std::unique_ptr<ScheduledWork> m_flashFallback;
    // Set by the launch step; the window itself is built with the first card it shows.
    bool m_centerCardArmed = false;
    std::vector<ObserverToken> m_observers;
};

} // namespace brevane

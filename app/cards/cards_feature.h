#pragma once

#include "app/base/feature.h"
#include "app/base/observer_list.h"
#include "core/cards/activity_item.h"
#include "core/cards/rate_limiter.h"
#include "platform/notifications/notification_center.h"

#include <QMetaObject>

#include <memory>
#include <vector>

namespace brevane {

class ActivityModel;
class AppContext;
class HistoryStore;
class SettingsModel;

// The cards area: the one card model, the settings, the card history and the
// code and urgent cards' rate limits, and what a shown card does besides showing (its
// sound, its announcement, its history record), which observes the model's
// card events. Made first: every other feature builds on it.
class CardsFeature final : public Feature
{
public:
    explicit CardsFeature(AppContext &context);
    ~CardsFeature() override;
    Q_DISABLE_COPY_MOVE(CardsFeature)

    [[nodiscard]] ActivityModel &model() { return *m_model; }
    [[nodiscard]] SettingsModel &settings() { return *m_settings; }
    [[nodiscard]] HistoryStore &history() { return *m_history; }
    [[nodiscard]] RateLimiter &otpLimiter() { return m_otpLimiter; }
    // Urgent cards (texts and mirrored notifications), limited as codes are.
    [[nodiscard]] RateLimiter &urgentLimiter() { return m_urgentLimiter; }

    [[nodiscard]] QList<LaunchStep> launchSteps() override;
    [[nodiscard]] QList<LaunchStep> terminationSteps() override;

    // A card is shown: its sound when the settings allow, and its
    // announcement while a screen reader runs.
    void cardPresented(const ActivityItem &card);

private:
    void record(const ActivityItem &card, bool held);

    AppContext &m_context;
    std::unique_ptr<ActivityModel> m_model;
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<HistoryStore> m_history;
    RateLimiter m_otpLimiter;
    RateLimiter m_urgentLimiter;
    std::vector<ObserverToken> m_observers;
    std::vector<QMetaObject::Connection> m_connections;
    // "BrevanePostTestCard", which Preferences and onboarding post.
    ObservationToken m_testCardRequests;
};

} // namespace brevane

#pragma once

#include "app/base/observer_list.h"
#include "app/cards/focus_filter.h"
#include "platform/notifications/notification_center.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevane {

class ActivityModel;
class FocusFilterService;
class ScheduledWork;
class Scheduler;
class SessionPower;
class SettingsModel;
class UserDefaults;

// Keeps the triage mode in step with the applied Focus filter. The filter's own announcement
// ("BrevaneFocusFilterChanged") applies it at once; because an announcement can be missed, the
// applied filter is also read at launch, every 30 s and after a wake, and the settings corrected
// when they disagree (no filter applied means `everything`). A quiet period (any mode but
// `everything`) starts the held counters from zero; its end posts one "You're back" card with how
// many cards were held. Main thread.
class FocusSync
{
public:
    using ReadCurrent = std::function<std::optional<BrevaneFocusFilter::Applied>()>;

    static constexpr double kPollInterval = 30.0;
    static constexpr char kHasUsedFocusFilterKey[] = "hasUsedFocusFilter";

    // `statusChanged` runs after every application and mode change (the status item's refresh).
    FocusSync(SettingsModel &settings, ActivityModel &activity, UserDefaults &defaults,
        NotificationCenter &notifications, Scheduler &scheduler, ReadCurrent readCurrent,
        std::function<void()> statusChanged);
    ~FocusSync();
    Q_DISABLE_COPY_MOVE(FocusSync)

    // Whether a quiet period is already under way at launch.
    void noteLaunchMode();
    // Observes the filter's announcement and the mode's changes.
    void registerObservers();
    // A resync now, then every kPollInterval and after each wake of `power` (may be null).
    void startPolling(SessionPower *power);
    // A resync at once whenever `service` is cleared: the end of a Focus need not wait for the
    // poll, which stays as the safety net. The connection lives as long as the service.
    void followClears(FocusFilterService &service);

    // The one writer of the Focus-related settings.
    void applyFocusFilter(TriageMode mode, const std::optional<QString> &label, bool present);
    void resync(const QString &reason);

private:
    void focusFilterDidChange(const QVariantMap &userInfo);
    void focusDidChange();
    void schedulePoll();

    SettingsModel &m_settings;
    ActivityModel &m_activity;
    UserDefaults &m_defaults;
    NotificationCenter &m_notifications;
    Scheduler &m_scheduler;
    ReadCurrent m_readCurrent;
    std::function<void()> m_statusChanged;
    bool m_wasQuiet = false;
    std::unique_ptr<ScheduledWork> m_poll;
    std::vector<ObservationToken> m_observations;
    std::vector<QMetaObject::Connection> m_connections;
};

// The applied filter outlives a restart of the application within the session: kept in the private
// runtime folder whenever the service's filter changes, and applied again at the next start.
namespace FocusFilterMemory {

// The file in the runtime folder.
[[nodiscard]] QString path();
// Writes the service's filter on every change; the connection lives as long as the service.
void keep(FocusFilterService &service);
// Applies the kept filter through the service, if one was kept. Answers whether one was.
bool restore(FocusFilterService &service);

} // namespace FocusFilterMemory

} // namespace brevane

#pragma once

#include "platform/login/login_services.h"

#include <QString>

#include <memory>

namespace brevane {

class LoginServices;
class ScheduledWork;
class Scheduler;
class UserDefaults;

// Keeps starting at login and crash recovery healthy: once per launch it checks the user's wish, the
// unit as this executable would install it, the unit's state and the user manager's job, repairs
// what it can and records one outcome (under "launchAgentLastRepair" and in the log). Where the unit
// cannot be installed the autostart entry starts Brevane at login, without crash recovery. Main
// thread.
class LaunchAgent
{
public:
    static constexpr double kRetryDelay = 5.0;
    static constexpr char kDesiredKey[] = "launchAtLoginDesired";
    static constexpr char kFingerprintKey[] = "launchAgentPlistFingerprint";
    static constexpr char kLastRepairKey[] = "launchAgentLastRepair";

    LaunchAgent(LoginServices &services, UserDefaults &defaults, Scheduler &scheduler);
    ~LaunchAgent();
    Q_DISABLE_COPY_MOVE(LaunchAgent)

    void reconcile();
    // The switches of Preferences and onboarding.
    void setEnabled(bool enabled);
    // On when either way of starting at login is on.
    [[nodiscard]] bool isEnabled();

    [[nodiscard]] static QString statusName(LoginServiceStatus status);
    // Stores under "lastTerminationIntent" why this process ends, for diagnosis.
    static void noteTerminationIntent(UserDefaults &defaults);

private:
    void retryRegistration(LoginServiceStatus initial);
    [[nodiscard]] bool unitChanged() const;
    void reregister();
    void storeFingerprint();
    void recordOutcome(const QString &text);

    LoginServices &m_services;
    UserDefaults &m_defaults;
    Scheduler &m_scheduler;
    std::unique_ptr<ScheduledWork> m_retry;
};

} // namespace brevane

#pragma once

#include "app/base/feature.h"
#include "app/prefs/onboarding/onboarding_model.h"
#include "app/prefs/preferences_model.h"
#include "platform/notifications/notification_center.h"

#include <memory>

namespace brevane {

class AppContext;
class ScheduledWork;
class OnboardingWindow;
class PreferencesWindow;

// The prefs area: the Preferences window, made on the first
// "BrevaneOpenPreferences" and kept, over the state and models the shell hands
// in; and the setup guide's window, shown at a launch until the guide was
// finished once and on "BrevaneShowOnboarding" (the status menu's "Setup Guide…").
class PrefsFeature final : public Feature
{
public:
    // Onboarding opens this long after its step when "hasCompletedOnboarding"
    // is false; the Full Disk Access card follows after its own delay.
    static constexpr double kOnboardingDelay = 0.8;
    static constexpr double kFullDiskAccessCardDelay = 2.5;

    static constexpr char kHasCompletedOnboardingKey[] = "hasCompletedOnboarding";

    // `onboarding.prefs` is filled here; `onboarding.onDone` runs after completion is recorded. Without
    // `onboarding.perms` there is no guide.
    PrefsFeature(
        AppContext &context, const PreferencesModel::Inputs &inputs, OnboardingModel::Inputs onboarding);
    ~PrefsFeature() override;
    Q_DISABLE_COPY_MOVE(PrefsFeature)

    [[nodiscard]] PreferencesModel &preferences() { return *m_model; }
    [[nodiscard]] PreferencesWindow &preferencesWindow() { return *m_window; }

    // Opens the window (made on the first call), on the pane a caller requested.
    void openPreferences();
    // Shows the guide, made anew unless its window is open.
    void showOnboarding();
    // None without the permissions model.
    [[nodiscard]] OnboardingWindow *onboardingWindow() { return m_onboarding.get(); }

    [[nodiscard]] QList<LaunchStep> launchSteps() override;

private:
    AppContext &m_context;
    std::unique_ptr<PreferencesModel> m_model;
    std::unique_ptr<PreferencesWindow> m_window;
    std::unique_ptr<OnboardingWindow> m_onboarding;
    std::unique_ptr<ScheduledWork> m_onboardingDelay;
    ObservationToken m_openPreferences;
    ObservationToken m_showOnboarding;
};

} // namespace brevane

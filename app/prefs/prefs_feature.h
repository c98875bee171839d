#pragma once

#include "app/base/feature.h"
#include "app/prefs/preferences_model.h"
#include "platform/notifications/notification_center.h"

#include <memory>

namespace brevane {

class AppContext;
class PreferencesWindow;

// The prefs area: the Preferences window, made on the first
// "BrevaneOpenPreferences" and kept, over the state and models the shell hands
// in. The onboarding window is not built yet; its step is a hook point.
class PrefsFeature final : public Feature
{
public:
    // Onboarding opens this long after its step when "hasCompletedOnboarding"
    // is false; the Full Disk Access card follows after its own delay.
    static constexpr double kOnboardingDelay = 0.8;
    static constexpr double kFullDiskAccessCardDelay = 2.5;

    PrefsFeature(AppContext &context, const PreferencesModel::Inputs &inputs);
    ~PrefsFeature() override;
    Q_DISABLE_COPY_MOVE(PrefsFeature)

    [[nodiscard]] PreferencesModel &preferences() { return *m_model; }
    [[nodiscard]] PreferencesWindow &preferencesWindow() { return *m_window; }

    // Opens the window (made on the first call), on the pane a caller requested.
    void openPreferences();

    [[nodiscard]] QList<LaunchStep> launchSteps() override;

private:
    AppContext &m_context;
    std::unique_ptr<PreferencesModel> m_model;
    std::unique_ptr<PreferencesWindow> m_window;
    ObservationToken m_openPreferences;
};

} // namespace brevane

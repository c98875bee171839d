#pragma once

#include "app/base/feature.h"

namespace brevane {

// The prefs area: Preferences, onboarding and the permission cards. None of
// it is built yet; its launch steps are the hook points where it will start.
class PrefsFeature final : public Feature
{
public:
    // Onboarding opens this long after its step when "hasCompletedOnboarding"
    // is false; the Full Disk Access card follows after its own delay.
    static constexpr double kOnboardingDelay = 0.8;
    static constexpr double kFullDiskAccessCardDelay = 2.5;

    [[nodiscard]] QList<LaunchStep> launchSteps() override;
};

} // namespace brevane

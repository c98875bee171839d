#include "app/prefs/prefs_feature.h"

namespace brevane {

using namespace Qt::StringLiterals;

QList<LaunchStep> PrefsFeature::launchSteps()
{
    return {
        // Hook point: the in-process observers (VIP and e-mail changes,
        // Preferences, history, test and battery preview cards, Focus changes)
        // arrive with the windows and sources they drive.
        {u"registerObservers"_s},
        // Hook point: the onboarding window comes with onboarding; the shell
        // fills the step's other half (the database probe and its card).
        {u"firstRunOrMissingAccess"_s},
    };
}

} // namespace brevane

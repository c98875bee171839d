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
        // Hook points: the onboarding window and the Full Disk Access probe and
        // its card come with onboarding and the permissions model.
        {u"firstRunOrMissingAccess"_s},
    };
}

} // namespace brevane

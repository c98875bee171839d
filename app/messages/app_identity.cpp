/*
 * Makes one desktop-entry lookup for an app id and falls back to the id itself when there is no
 * entry or its name is blank.
 */
#include "app/messages/app_identity.h"

#include "platform/desktop/desktop_entry_launcher.h"

namespace brevane {

AppIdentity appIdentity(const QString &appID)
{
    const std::optional<DesktopEntryLauncher::Installed> installed = DesktopEntryLauncher::find(appID);
    if (!installed)
        return {appID, std::nullopt};
    return {installed->name.trimmed().isEmpty() ? appID : installed->name.trimmed(),
        installed->program ? std::optional(appID) : std::nullopt};
}

} // namespace brevane

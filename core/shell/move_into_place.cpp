/*
 * Classifies the path a program runs from and words the dialogs that offer to copy it. The value
 * from origin() selects the wording in offerInformative() and failureInformative(), while source()
 * picks the file to copy by the same rule as origin(): a non-empty AppImage path wins over the
 * executable. No function here copies or starts anything; each only returns a value or text.
 */
#include "core/shell/move_into_place.h"

#include "core/base/clean_path.h"

namespace brevane::MoveIntoPlace {

using namespace Qt::StringLiterals;

Origin origin(const QString &executable, const QString &appImage, const QString &destination)
{
    // With an AppImage the executable's path is not consulted at all. Both sides go through
    // cleanPath, so spellings that it unifies compare equal.
    if (!appImage.isEmpty())
        return cleanPath(appImage) == cleanPath(destination) ? Origin::settled : Origin::temporaryMount;
    const QString path = cleanPath(executable);
    // The closing slash in each prefix keeps a sibling folder out: /mediacenter/brevane matches
    // neither and is settled.
    if (path.startsWith(u"/media/"_s) || path.startsWith(u"/run/media/"_s))
        return Origin::removableMedia;
    return Origin::settled;
}

QString source(const QString &executable, const QString &appImage)
{
    return appImage.isEmpty() ? executable : appImage;
}

QString offerMessage()
{
    return u"Move Brevane to ~/.local/bin?"_s;
}

QString offerInformative(Origin origin)
{
    // Any origin but removableMedia reads as a temporary location, settled included, so ask only
    // for an origin with something to offer.
    const QString where =
        origin == Origin::removableMedia ? u"a removable disk"_s : u"a temporary location"_s;
    return u"Brevane is running from "_s + where
        + u". Starting at login and restarting after a crash need a program that stays where it is, so they "
          u"won't stick from here. Moving it to ~/.local/bin fixes that for good."_s;
}

QStringList offerButtons()
{
    return {u"Move to ~/.local/bin"_s, u"Not Now"_s};
}

QString failureMessage()
{
    return u"Couldn't move Brevane automatically"_s;
}

QString failureInformative(Origin origin)
{
    // The command starts the program beside it, which looks for its calendar and contacts module beside
    // itself: a copy by hand takes all three.
    const QString what = origin == Origin::temporaryMount
        ? u"it"_s
        : u"brevane and the two files beside it, brevane-app and libbrevane-eds.so,"_s;
    return u"Quit Brevane, then copy "_s + what
        + u" into ~/.local/bin in your file manager and open it from there. Starting at login will stick "
          u"once it runs from there."_s;
}

QString relaunchFailureMessage()
{
    return u"Couldn't relaunch Brevane"_s;
}

QString relaunchFailureInformative()
{
    return u"Brevane was copied to ~/.local/bin but could not be started from there. This copy keeps "
           u"running; quit it and open Brevane from ~/.local/bin."_s;
}

} // namespace brevane::MoveIntoPlace

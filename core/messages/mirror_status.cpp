/*
 * Words the mirror's state as one line for the user, with the counts filled in where the state has
 * them.
 */
#include "core/messages/mirror_status.h"

namespace brevane {

QString MirrorStatus::text() const
{
    switch (kind) {
    case Kind::watching:
        // The second marker is the plural ending: 1 gives "1 notification", 0 gives "0
        // notifications".
        return QStringLiteral(
            "On. The notification database is holding %1 notification%2 from your apps right now.")
            .arg(records)
            .arg(records == 1 ? QString() : QStringLiteral("s"));
    case Kind::following:
        // The plural ending follows the desktop count; the phone's count fills the third marker
        // and needs no ending.
        return QStringLiteral(
            "On. Brevane has seen %1 notification%2 from your desktop apps and %3 from your phone since it "
            "started.")
            .arg(records)
            .arg(records == 1 ? QString() : QStringLiteral("s"))
            .arg(phone);
    case Kind::starting:
        return QStringLiteral("Starting…");
    case Kind::noAccess:
        return QStringLiteral(
            "Can't read the notification database. Brevane needs read access to it, the same "
            "access it uses for Messages.");
    case Kind::unrecognized:
        return QStringLiteral(
            "This system stores notifications in a way Brevane doesn't recognize, so nothing "
            "from other apps is coming through. Messages and email are unaffected.");
    }
    // Reached only when kind holds a value outside its enumerators.
    return {};
}

} // namespace brevane

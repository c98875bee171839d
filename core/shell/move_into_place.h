#pragma once

#include <QString>
#include <QStringList>

namespace brevane::MoveIntoPlace {

// Where this copy of Brevane runs from. A program started from removable media is gone once the
// disk is, and an AppImage runs from a temporary mount that changes at every launch: in both cases
// starting at login and crash recovery would name a path that will not be there. Pure.
enum class Origin {
    settled, // nothing to offer
    removableMedia, // under /media/ or /run/media/
    temporaryMount, // an AppImage ($APPIMAGE set) not yet in its place
};

// `executable` is this process's file, `appImage` the value of $APPIMAGE (empty when unset),
// `destination` where the offer puts Brevane.
[[nodiscard]] Origin origin(const QString &executable, const QString &appImage, const QString &destination);
// What is copied: the AppImage itself, else the executable (and kModuleFile and kLauncherFile beside it).
[[nodiscard]] QString source(const QString &executable, const QString &appImage);
// The calendar and contacts module, which the program opens from beside itself.
inline constexpr auto kModuleFile = "libbrevane-eds.so";
// The command that starts the program, which it finds beside itself.
inline constexpr auto kLauncherFile = "brevane";

// The offer and its failure, in the person's words.
[[nodiscard]] QString offerMessage();
[[nodiscard]] QString offerInformative(Origin origin);
[[nodiscard]] QStringList offerButtons();
[[nodiscard]] QString failureMessage();
[[nodiscard]] QString failureInformative(Origin origin);
[[nodiscard]] QString relaunchFailureMessage();
[[nodiscard]] QString relaunchFailureInformative();

} // namespace brevane::MoveIntoPlace

#pragma once

#include <QString>

// The one place that turns the user's environment into the folders and files
// Brevane uses. Every function reads the environment afresh at each call, so a
// test that points HOME and XDG_* at a temporary folder moves every path with
// it. Nothing here creates a folder: the writer of a file creates its parents
// with the modes it needs.
namespace brevane::Paths {

// $HOME when set and not empty, otherwise what Qt takes as the home folder.
[[nodiscard]] QString home();

// $XDG_CONFIG_HOME/Brevane when XDG_CONFIG_HOME is set to an absolute path,
// otherwise home() + "/.config/Brevane". Private JSON configuration lives here.
[[nodiscard]] QString configDirectory();

// $XDG_DATA_HOME/Brevane when XDG_DATA_HOME is set to an absolute path,
// otherwise home() + "/.local/share/Brevane": the application's own data
// (the card history, for instance).
[[nodiscard]] QString applicationSupport();

// $XDG_CACHE_HOME/Brevane when XDG_CACHE_HOME is set to an absolute path,
// otherwise home() + "/.cache/Brevane": what Brevane can make again from what
// the system has (the emoji font's copy, for instance).
[[nodiscard]] QString cacheDirectory();

// configDirectory() + "/defaults.json": the typed user-defaults store.
[[nodiscard]] QString userDefaultsFile();

// home() + "/Library/Messages/chat.db", kept as written: the Messages
// database is read where the user (or a sync tool) keeps it under $HOME.
[[nodiscard]] QString messagesDatabase();

// home() + "/Library/Group Containers/group.com.apple.usernoted/db2", kept as
// written for the same reason.
[[nodiscard]] QString notificationDatabaseDirectory();

// $XDG_RUNTIME_DIR/brevane when XDG_RUNTIME_DIR is set to an absolute path;
// otherwise home() + "/.local/state/brevane". Never a folder in the shared
// temporary folder: there another user could create the predictable name
// first. Whoever creates it creates it with mode 0700 and refuses it when it
// is not a folder of this user closed to others.
[[nodiscard]] QString runtimeDirectory();

} // namespace brevane::Paths

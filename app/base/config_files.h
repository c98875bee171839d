#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace brevane {
class UserAlerts;
}

// How the user-edited configuration files under ~/.config/Brevane (the VIP
// list, the AI endpoint, the mailboxes) are written and how a broken one is
// handled. The stores that own the files decide what goes into them; nothing
// here reads their content. writeJSON, quarantineDamaged and
// ensurePrivateDirectory may run on any thread; the two alerts run on the main
// thread only, queued there by those calls to the alerts they are given (the
// application context's, held weakly: alerts gone by then leave a log line).
namespace brevane::ConfigFiles {

// The configuration folder. Taken from the environment at each call: HOME does
// not change in a running application, and tests point it at a temporary home.
[[nodiscard]] QString directory();

// Replaces the file at `path` with the object as pretty-printed JSON through
// the one atomic write of AtomicFile (a 0600 temporary file beside it, flushed
// to disk, then renamed over it; a symbolic link at the file or its folder is
// refused, never written through). True when the file now holds the new
// content. On failure the previous file is unchanged, a log line is written
// and the save-failure alert is queued.
[[nodiscard]] bool writeJSON(
    const QJsonObject &object, const QString &path, const std::weak_ptr<UserAlerts> &alerts);

// Sets the folder to 0700 and every regular file directly in it to 0600.
// Called once at launch; never creates the folder. Symbolic links are never
// followed: a link among the files is left alone, and so is the folder itself
// when it is a link.
void ensurePrivateDirectory();

// For a file that exists but cannot be used: keeps a copy beside it under
// `path` + ".damaged" (replacing an older copy), logs, and queues the
// damaged-file alert. `error` is what reading or decoding raised; none when
// the content was read but is not the expected JSON.
void quarantineDamaged(
    const QString &path, const std::optional<QString> &error, const std::weak_ptr<UserAlerts> &alerts);

// The damaged-file alert, once per file and run. Main thread only.
void warnDamaged(
    const QString &path, bool copied, const QString &copy, const std::weak_ptr<UserAlerts> &alerts);

// The save-failure alert. Main thread only.
void showSaveFailure(const QString &path, const QString &error, const std::weak_ptr<UserAlerts> &alerts);

} // namespace brevane::ConfigFiles

/*
 * Builds each path as text from environment variables, without looking at the disk; the XDG
 * folders fall back to places under home(), and the file paths extend one of these results.
 */
#include "platform/paths/paths.h"

#include <QDir>
#include <QtGlobal>

namespace brevane::Paths {
namespace {

// XDG base directories count only when set to an absolute path; a relative or
// empty value is ignored, as the base-directory convention asks.
QString absoluteEnvironmentPath(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // Unset, empty and relative values all come back as an empty string, which callers test to
    // choose their fallback.
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return {};
    // Cleaning drops a trailing slash, so "/data/" becomes "/data" and the caller's suffix gives
    // "/data/Brevane".
    return QDir::cleanPath(value);
}

} // namespace

QString home()
{
    const QString value = qEnvironmentVariable("HOME");
    return value.isEmpty() ? QDir::homePath() : QDir::cleanPath(value);
}

QString configDirectory()
{
    const QString base = absoluteEnvironmentPath("XDG_CONFIG_HOME");
    return base.isEmpty() ? home() + QStringLiteral("/.config/Brevane") : base + QStringLiteral("/Brevane");
}

QString applicationSupport()
{
    const QString base = absoluteEnvironmentPath("XDG_DATA_HOME");
    return base.isEmpty() ? home() + QStringLiteral("/.local/share/Brevane")
                          : base + QStringLiteral("/Brevane");
}

QString cacheDirectory()
{
    const QString base = absoluteEnvironmentPath("XDG_CACHE_HOME");
    return base.isEmpty() ? home() + QStringLiteral("/.cache/Brevane") : base + QStringLiteral("/Brevane");
}

QString userDefaultsFile()
{
    // Moves with XDG_CONFIG_HOME: "/cfg" gives "/cfg/Brevane/defaults.json".
    return configDirectory() + QStringLiteral("/defaults.json");
}

QString messagesDatabase()
{
    // Depends on home() alone; no XDG variable moves it.
    return home() + QStringLiteral("/Library/Messages/chat.db");
}

QString notificationDatabaseDirectory()
{
    return home() + QStringLiteral("/Library/Group Containers/group.com.apple.usernoted/db2");
}

QString runtimeDirectory()
{
    const QString base = absoluteEnvironmentPath("XDG_RUNTIME_DIR");
    if (!base.isEmpty())
        return base + QStringLiteral("/brevane");
    // Unlike XDG_RUNTIME_DIR, this folder outlives the login session, so files from an earlier run
    // may remain.
    return home() + QStringLiteral("/.local/state/brevane");
}

} // namespace brevane::Paths

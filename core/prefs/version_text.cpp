/*
 * Joins two optional strings into one label; each falls back on its own, so no release with build
 * "57" gives "dev (57)".
 */
#include "core/prefs/version_text.h"

namespace brevane::VersionText {

QString versionString(const std::optional<QString> &release, const std::optional<QString> &build)
{
    const QString shown = release && !release->isEmpty() ? *release : QStringLiteral("dev");
    if (!build || build->isEmpty())
        return shown;
    return shown + QStringLiteral(" (") + *build + u')';
}

} // namespace brevane::VersionText

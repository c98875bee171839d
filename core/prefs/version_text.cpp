#include "core/prefs/version_text.h"

namespace brevane::VersionText {

QString versionString(const std::optional<QString> &release, const std::optional<QString> &build)
{
    const QString shown = release && !release->isEmpty() ? *release : QStringLiteral("dev");
    const QString number = build && !build->isEmpty() ? *build : QStringLiteral("0");
    return shown + QStringLiteral(" (") + number + u')';
}

} // namespace brevane::VersionText

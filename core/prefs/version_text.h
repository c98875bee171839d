#pragma once

#include <QString>

#include <optional>

namespace brevane::VersionText {

// The version as the About pane, the General pane's update line and the tray show it: the release, a
// space and the build in brackets, "1.4 (57)". A release that is missing or empty reads "dev"; a build
// that was given no number shows none, "1.4" (a stand-in number would name no build).
[[nodiscard]] QString versionString(
    const std::optional<QString> &release, const std::optional<QString> &build);

} // namespace brevane::VersionText

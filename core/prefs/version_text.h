#pragma once

#include <QString>

#include <optional>

namespace brevane::VersionText {

// The version as the About pane and the General pane's update line show it: the release, a space and
// the build in brackets, "1.4 (57)". A release that is missing or empty reads "dev", a build "0".
[[nodiscard]] QString versionString(
    const std::optional<QString> &release, const std::optional<QString> &build);

} // namespace brevane::VersionText

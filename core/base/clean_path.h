#pragma once

#include <QString>

namespace brevane {

// A path with "." and empty parts dropped and each ".." taking the part before it away, read as text
// alone: no file is looked at, so a symbolic link is not followed ("/a/link/.." is "/a"). Leading ".."
// of a relative path stay; ".." at the root stays at the root. Trailing slashes go, "/" stays "/",
// and an empty path stays empty.
[[nodiscard]] QString cleanPath(const QString &path);

} // namespace brevane

#pragma once

#include <QString>

namespace brevane::BuildVersion {

// The release this program was built as ("0.1"): the project's version, fixed by the build. main()
// makes it the application's version, which every place that names the version reads.
[[nodiscard]] QString release();
// The build's number, empty for a build that was given none.
[[nodiscard]] QString build();
// The product's public page ("https://..."), empty for a build that names none or names anything else.
[[nodiscard]] QString websiteUrl();

} // namespace brevane::BuildVersion

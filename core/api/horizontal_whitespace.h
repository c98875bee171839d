#pragma once

#include <QChar>
#include <QStringView>

namespace brevane::HorizontalWhitespace {

// The white space that the request head and the agent reply rules trim: blanks, tabs and the other
// horizontal white-space characters (every Unicode space separator). Line breaks are not part of it.

[[nodiscard]] bool contains(QChar c);

// `text` without horizontal white space at either end (a view into `text`).
[[nodiscard]] QStringView trimmed(QStringView text);

} // namespace brevane::HorizontalWhitespace

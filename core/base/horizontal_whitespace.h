#pragma once

#include <QChar>
#include <QStringView>

namespace brevane::HorizontalWhitespace {

// The one horizontal white space every rule trims (request heads, agent replies, AI settings and
// answers, bound secrets, announcements): tabs and every Unicode space separator, so a pasted no-break
// space counts. Line breaks are not part of it: a line break inside a typed value is part of the value.

[[nodiscard]] bool contains(QChar c);

// `text` without horizontal white space at either end (a view into `text`).
[[nodiscard]] QStringView trimmed(QStringView text);

} // namespace brevane::HorizontalWhitespace

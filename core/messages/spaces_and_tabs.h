#pragma once

#include <QString>
#include <QStringView>

// The trimming of the AI reply settings and answers: spaces and tabs only, where
// "space" is every Unicode space separator (a pasted no-break space counts). Line
// breaks are not trimmed: a line break inside a typed value is part of it.
namespace brevane::SpacesAndTabs {

[[nodiscard]] bool contains(QChar c);

[[nodiscard]] QString trimmed(QStringView text);

} // namespace brevane::SpacesAndTabs

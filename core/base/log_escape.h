#pragma once

#include <QString>
#include <QStringView>

namespace brevane::LogEscape {

// Text from outside (an agent's event, a request header) goes into a log line only through this, so
// that it can neither start a line of its own, drive the terminal that shows the log, nor reorder how
// the rest of the line reads. Pure; callable from any thread.

// `text` with every control character, line or paragraph separator and bidirectional embedding,
// override or isolate written as a C-style escape: "\n", "\r", "\t", "\x1B" below U+0100, "\u2028"
// above; a backslash is doubled, so an escape in the log is never ambiguous. Anything else is kept.
[[nodiscard]] QString escaped(QStringView text);

// An outside text of any length (a device's id, an app's name) as a log line holds it: its first
// `maxCharacters` characters as a person counts them, escaped as above, "…" marking a cut. A line
// never grows with what a peer sends.
[[nodiscard]] QString bounded(QStringView text, qsizetype maxCharacters = 64);

} // namespace brevane::LogEscape

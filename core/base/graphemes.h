#pragma once

#include <QString>

namespace brevane::Graphemes {

// Rules that count "characters" count what a person sees: grapheme clusters,
// never UTF-16 units, so a cut never splits a surrogate pair, a flag or a
// letter from its combining marks.

// Number of grapheme clusters in `text`.
[[nodiscard]] qsizetype count(const QString &text);

// The first `n` grapheme clusters of `text` (all of it when it has fewer).
[[nodiscard]] QString prefix(const QString &text, qsizetype n);

} // namespace brevane::Graphemes

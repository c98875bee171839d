#pragma once

#include <QByteArray>
#include <QString>

// Qt 6.4 draws each character from the first font of a text's family list that has it, and common
// text fonts (DejaVu Sans among them) carry black-and-white drawings of many emoji: a smiley or a
// heart in a card came out grey although the colour emoji font is installed. Put first in the list,
// the colour font would take the characters it also maps for keycap sequences (space, digits, '#',
// '*', '©', '®') and common symbols from text. A copy of it whose character map keeps only emoji is
// put first instead; every other character falls to the text font behind it.
namespace brevane::EmojiFontMap {

// Whether a code point stays in the copy: everything from U+2300 (Miscellaneous Technical) on, where
// the emoji blocks begin, the zero-width joiner that binds an emoji sequence (so that a family or a
// profession is drawn as one glyph), and nothing below, which text uses as text. Keycap sequences
// ("1️⃣") are drawn by the text font.
[[nodiscard]] bool keeps(char32_t codePoint);

// The font file `font` (TrueType/OpenType, with a format 12 character map) with its character map cut
// to what keeps() keeps and its names changed to `family`; every other table as it was. Empty when
// the data is not such a font.
[[nodiscard]] QByteArray derive(const QByteArray &font, const QString &family);

} // namespace brevane::EmojiFontMap

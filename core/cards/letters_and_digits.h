#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace brevane::detail {

// Keeps every letter or number of any script, and the characters of `extra`;
// drops the rest. Works on code points, so a letter outside the BMP is kept or
// dropped whole and never leaves half a surrogate pair behind.
[[nodiscard]] inline QString keepLettersDigitsAnd(QStringView text, QStringView extra)
{
    QString kept;
    kept.reserve(text.size());
    for (const char32_t codePoint : text.toUcs4()) {
        const bool extraChar = codePoint < 0x10000 && extra.contains(QChar(char16_t(codePoint)));
        if (extraChar || QChar::isLetterOrNumber(codePoint))
            kept.append(QStringView(QChar::fromUcs4(codePoint)));
    }
    return kept;
}

} // namespace brevane::detail

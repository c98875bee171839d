/*
 * Rewrites outside text for a log line, unit by unit, replacing those that could break or reorder
 * the line with visible escapes. The bounded form cuts first and escapes afterwards, so no escape
 * is cut in half, but the result can be longer than the limit.
 */
#include "core/base/log_escape.h"

#include "core/base/graphemes.h"

namespace brevane::LogEscape {

namespace {

// Judges single UTF-16 units. Surrogate halves have a category of their own and pass, so
// characters beyond U+FFFF stay whole.
bool needsEscape(char16_t unit)
{
    switch (QChar::category(unit)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    // Embeddings and overrides (U+202A...U+202E), isolates (U+2066...U+2069).
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

} // namespace

QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Needs its own branch, since needsEscape does not report a backslash.
        if (unit == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (!needsEscape(unit)) {
            out += c;
        } else if (unit == u'\n') {
            out += QStringLiteral("\\n");
        } else if (unit == u'\r') {
            out += QStringLiteral("\\r");
        } else if (unit == u'\t') {
            out += QStringLiteral("\\t");
        } else {
            const bool latin1 = unit < 0x100;
            out += latin1 ? QStringLiteral("\\x") : QStringLiteral("\\u");
            out += QString::number(unit, 16).toUpper().rightJustified(latin1 ? 2 : 4, u'0');
        }
    }
    return out;
}

QString bounded(QStringView text, qsizetype maxCharacters)
{
    // A character is a few UTF-16 units at most in any text a person writes: only so much is read.
    constexpr qsizetype kUnitsPerCharacter = 8;
    // With the default of 64, at most 512 units are looked at.
    const QString kept =
        Graphemes::prefix(text.left(maxCharacters * kUnitsPerCharacter).toString(), maxCharacters);
    return kept.size() < text.size() ? escaped(kept) + u'…' : escaped(kept);
}

} // namespace brevane::LogEscape

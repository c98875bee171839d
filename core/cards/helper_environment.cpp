#include "core/cards/helper_environment.h"

#include <QChar>
#include <QList>

namespace brevane::HelperEnvironment {

namespace {

// Measured in Unicode scalars, the unit the character scan below walks, not in UTF-16 units: a setting
// in a script outside the Basic Multilingual Plane is held to the same 64 as one in ASCII.
constexpr qsizetype kMaxLangScalars = 64;

// Alphanumeric as a letter (L*), a mark (M*) or a number (N*) of any script, as the platform's
// alphanumeric character set defines it; besides those only the separators a locale name uses.
bool isAcceptableScalar(char32_t scalar)
{
    return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar) || scalar == U'_' || scalar == U'.'
        || scalar == U'@' || scalar == U'-';
}

bool isAcceptableLang(const QString &lang)
{
    if (lang.isEmpty())
        return false;
    // toUcs4() turns a lone surrogate into U+FFFD, a symbol, so broken text is never acceptable.
    const QList<uint> scalars = QStringView(lang).toUcs4();
    if (scalars.size() > kMaxLangScalars)
        return false;
    for (uint scalar : scalars) {
        if (!isAcceptableScalar(char32_t(scalar)))
            return false;
    }
    return true;
}

} // namespace

QMap<QString, QString> minimal(const QString &home, const std::optional<QString> &lang)
{
    return {
        {QStringLiteral("PATH"), path.toString()},
        {QStringLiteral("HOME"), home},
        {QStringLiteral("LANG"), lang && isAcceptableLang(*lang) ? *lang : fallbackLang.toString()},
    };
}

} // namespace brevane::HelperEnvironment

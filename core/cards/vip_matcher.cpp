#include "core/cards/vip_matcher.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace brevane::VIPMatcher {
namespace {

// A number is anything with a Unicode numeric value, not only the decimal digits: the
// general categories Nd, Nl and No, plus the CJK ideographs that carry a numeric value
// without being in those categories (Unicode 14 Numeric_Type=Numeric, from Unihan).
constexpr std::array<char32_t, 81> kIdeographicNumbers = {
    0x3405,
    0x3483,
    0x382A,
    0x3B4D,
    0x4E00,
    0x4E03,
    0x4E07,
    0x4E09,
    0x4E5D,
    0x4E8C,
    0x4E94,
    0x4E96,
    0x4EBF,
    0x4EC0,
    0x4EDF,
    0x4EE8,
    0x4F0D,
    0x4F70,
    0x5104,
    0x5146,
    0x5169,
    0x516B,
    0x516D,
    0x5341,
    0x5343,
    0x5344,
    0x5345,
    0x534C,
    0x53C1,
    0x53C2,
    0x53C3,
    0x53C4,
    0x56DB,
    0x58F1,
    0x58F9,
    0x5E7A,
    0x5EFE,
    0x5EFF,
    0x5F0C,
    0x5F0D,
    0x5F0E,
    0x5F10,
    0x62FE,
    0x634C,
    0x67D2,
    0x6F06,
    0x7396,
    0x767E,
    0x8086,
    0x842C,
    0x8CAE,
    0x8CB3,
    0x8D30,
    0x9621,
    0x9646,
    0x964C,
    0x9678,
    0x96F6,
    0xF96B,
    0xF973,
    0xF978,
    0xF9B2,
    0xF9D1,
    0xF9D3,
    0xF9FD,
    0x20001,
    0x20064,
    0x200E2,
    0x20121,
    0x2092A,
    0x20983,
    0x2098C,
    0x2099C,
    0x20AEA,
    0x20AFD,
    0x20B19,
    0x22390,
    0x22998,
    0x23B1B,
    0x2626D,
    0x2F890,
};

bool isNumberScalar(char32_t scalar)
{
    return QChar::isNumber(scalar)
        || std::binary_search(kIdeographicNumbers.begin(), kIdeographicNumbers.end(), scalar);
}

// A character counts as what a person sees, so a digit keeps any marks attached to it
// and is judged by its first scalar.
QStringList characters(const QString &text)
{
    QStringList out;
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

bool isNumberCharacter(const QString &character)
{
    if (character.isEmpty())
        return false;
    const char32_t first = character.at(0).isHighSurrogate() && character.size() > 1
        ? QChar::surrogateToUcs4(character.at(0), character.at(1))
        : character.at(0).unicode();
    return isNumberScalar(first);
}

} // namespace

QString normalize(const QString &handle)
{
    // Canonically equivalent spellings (a precomposed or a decomposed accent) are one
    // handle, so compare them in one form.
    const QString trimmed = handle.trimmed().toLower().normalized(QString::NormalizationForm_C);
    if (trimmed.contains(u'@'))
        return trimmed;

    QStringList digits;
    for (const QString &character : characters(trimmed)) {
        if (isNumberCharacter(character))
            digits.append(character);
    }
    // One trunk zero (07… in the United Kingdom) or one zero of the 00 international prefix.
    if (!digits.isEmpty() && digits.first() == u"0")
        digits.removeFirst();
    if (!digits.isEmpty())
        return digits.join(QString());
    return trimmed;
}

bool matches(const QString &handle, const QString &contact)
{
    const QString a = normalize(handle);
    const QString b = normalize(contact);
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    if (a.contains(u'@') || b.contains(u'@'))
        return false;

    const QStringList aCharacters = characters(a);
    const QStringList bCharacters = characters(b);
    const auto allNumbers = [](const QStringList &list) {
        return std::all_of(list.begin(), list.end(), isNumberCharacter);
    };
    if (!allNumbers(aCharacters) || !allNumbers(bCharacters))
        return false;

    const bool aIsShorter = aCharacters.size() <= bCharacters.size();
    const QStringList &shorter = aIsShorter ? aCharacters : bCharacters;
    const QStringList &longer = aIsShorter ? bCharacters : aCharacters;
    // Fewer digits than a full local number could end many unrelated numbers.
    if (shorter.size() < 8)
        return false;
    return std::equal(shorter.begin(), shorter.end(), longer.end() - shorter.size());
}

} // namespace brevane::VIPMatcher

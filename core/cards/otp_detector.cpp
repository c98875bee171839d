#include "core/cards/otp_detector.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace brevane::OTPDetector {
namespace {

// Digits, letters and word boundaries of every script, not only ASCII.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

// "code" first: it is the weak keyword, the other ten are strong.
const QStringList &keywords()
{
    static const QStringList table = {
        QStringLiteral("code"),
        QStringLiteral("verification"),
        QStringLiteral("verify"),
        QStringLiteral("passcode"),
        QStringLiteral("one-time"),
        QStringLiteral("one time"),
        QStringLiteral("otp"),
        QStringLiteral("2fa"),
        QStringLiteral("two-factor"),
        QStringLiteral("authenticat"),
        QStringLiteral("verifica"),
    };
    return table;
}

// Phrases in which "code" is not a verification code.
const QStringList &nonVerificationPhrases()
{
    static const QStringList table = {
        QStringLiteral("dress code"),
        QStringLiteral("area code"),
        QStringLiteral("zip code"),
        QStringLiteral("postal code"),
        QStringLiteral("promo code"),
        QStringLiteral("discount code"),
        QStringLiteral("coupon code"),
        QStringLiteral("error code"),
        QStringLiteral("source code"),
        QStringLiteral("color code"),
        QStringLiteral("colour code"),
        QStringLiteral("bar code"),
        QStringLiteral("barcode"),
        QStringLiteral("qr code"),
        QStringLiteral("billing code"),
        QStringLiteral("airport code"),
        QStringLiteral("country code"),
        QStringLiteral("morse code"),
        QStringLiteral("dress-code"),
    };
    return table;
}

bool hasStrongKeyword(const QString &lower)
{
    const QStringList &table = keywords();
    return std::any_of(table.begin() + 1, table.end(), [&](const QString &k) { return lower.contains(k); });
}

// Plain substring tests, no word boundaries.
bool talksAboutCode(const QString &lower)
{
    if (hasStrongKeyword(lower))
        return true;
    if (!lower.contains(QStringLiteral("code")))
        return false;
    const QStringList &phrases = nonVerificationPhrases();
    return std::none_of(phrases.begin(), phrases.end(), [&](const QString &p) { return lower.contains(p); });
}

const QRegularExpression &letterDashPattern()
{
    static const QRegularExpression re(QStringLiteral("\\b[A-Za-z]-(\\d{4,8})\\b"), kUnicode);
    return re;
}

// A keyword, then the code after optional letters, separators and "is"/"was".
const QRegularExpression &keywordAnchoredPattern()
{
    static const QRegularExpression re = [] {
        QStringList escaped;
        for (const QString &keyword : keywords())
            escaped.append(QRegularExpression::escape(keyword));
        return QRegularExpression(QStringLiteral("(?:") + escaped.join(u'|')
                + QStringLiteral(")[a-z]*[\\s:=#-]*(?:(?:is|was)\\b[\\s:=#-]*)?(\\d{4,8})(?!\\d)"),
            kUnicode);
    }();
    return re;
}

const QRegularExpression &standalonePattern()
{
    static const QRegularExpression re(QStringLiteral("(?<!\\d)\\d{4,8}(?!\\d)"), kUnicode);
    return re;
}

// "card ending in 1234", "ends with ****1234": the number that follows is not a code.
const QRegularExpression &endingInPattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\bend(?:ing|s)(?:\\s+(?:in|with))?[\\s:#*x.]*$"), kUnicode);
    return re;
}

// A 4-digit number from 1900 to 2099, read by the digits' values in whatever script they
// are written.
bool looksLikeYear(const QString &code)
{
    const QList<uint> scalars = code.toUcs4();
    if (scalars.size() != 4)
        return false;
    int value = 0;
    for (uint scalar : scalars) {
        const int digit = QChar::digitValue(char32_t(scalar));
        if (digit < 0)
            return false;
        value = value * 10 + digit;
    }
    return value >= 1900 && value <= 2099;
}

std::optional<QString> standaloneCode(const QString &lower)
{
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = standalonePattern().match(lower, from);
        if (!match.hasMatch())
            return std::nullopt;
        const QStringView before = QStringView(lower).left(match.capturedStart());
        if (!endingInPattern().match(before).hasMatch())
            return match.captured();
        // Each match is at least four characters long, so the search always moves on.
        from = match.capturedEnd();
    }
}

} // namespace

bool containsKeyword(const QString &text)
{
    return talksAboutCode(text.toLower());
}

std::optional<QString> detect(const QString &text)
{
    const QString lower = text.toLower();
    if (!talksAboutCode(lower))
        return std::nullopt;

    // "G-123456": the letter is the service's prefix, never a year.
    const QRegularExpressionMatch letterDash = letterDashPattern().match(text);
    if (letterDash.hasMatch())
        return letterDash.captured(1);

    std::optional<QString> code;
    if (keywordAnchoredPattern().isValid()) {
        const QRegularExpressionMatch anchored = keywordAnchoredPattern().match(lower);
        if (anchored.hasMatch())
            code = anchored.captured(1);
    }
    if (!code)
        code = standaloneCode(lower);
    if (!code)
        return std::nullopt;

    // A year is a code only when the text says plainly that it holds one.
    if (looksLikeYear(*code) && !hasStrongKeyword(lower))
        return std::nullopt;
    return code;
}

} // namespace brevane::OTPDetector

/*
 * Reduces Authentication-Results values to one DMARC verdict. Each value loses its comments, has
 * the blanks around its equals signs removed, and is cut into clauses and then words. The first
 * clause whose first word starts with "dmarc=" goes to verdict(), which weighs its result against
 * the From domain, and nothing after it is read.
 */
#include "core/mail/sender_auth.h"

#include "core/mail/imap_parse_headers.h"

#include <QRegularExpression>

namespace brevane {

namespace {

constexpr QStringView kDmarc = u"dmarc=";
constexpr QStringView kHeaderFrom = u"header.from=";

// Clauses separated by ";" outside double quotes; quotes and escapes stay in the clause.
QStringList clauses(const QString &text)
{
    QStringList result;
    QString current;
    bool quoted = false;
    bool escaped = false;
    for (QChar c : text) {
        // An escaped character is copied without being interpreted, so \" inside quotes doesn't
        // close them.
        if (escaped) {
            escaped = false;
        } else if (quoted && c == u'\\') {
            escaped = true;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u';') {
            result.append(std::exchange(current, QString()));
            continue;
        }
        current += c;
    }
    // The last clause has no semicolon after it. It may be empty, which the caller handles by
    // checking for words.
    result.append(current);
    return result;
}

QStringList words(const QString &clause)
{
    static const QRegularExpression whiteSpace(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return clause.split(whiteSpace, Qt::SkipEmptyParts);
}

// Expects a first word that starts with "dmarc=" in any letter case; the slice below relies on it.
SenderAuth verdict(const QStringList &clauseWords, const QString &fromDomain)
{
    const QString result = clauseWords.first().toLower().sliced(kDmarc.size());
    std::optional<QString> headerFrom;
    for (qsizetype i = 1; i < clauseWords.size(); ++i) {
        const QString word = clauseWords[i].toLower();
        if (word.startsWith(kHeaderFrom)) {
            QString value = word.sliced(kHeaderFrom.size());
            while (value.startsWith(u'"'))
                value.remove(0, 1);
            while (value.endsWith(u'"'))
                value.chop(1);
            headerFrom = value;
            break;
        }
    }
    // A pass counts only for the very same domain: header.from=example.com against a sender at
    // mail.example.com gives fail. Without a header.from the pass stands.
    if (result == u"pass")
        return headerFrom && *headerFrom != fromDomain ? SenderAuth::fail : SenderAuth::pass;
    if (result == u"fail")
        return SenderAuth::fail;
    // Other results, such as "none" or "temperror", prove nothing either way.
    return SenderAuth::unknown;
}

} // namespace

SenderAuth evaluateSenderAuth(const QString &fromAddress, const QStringList &authenticationResults)
{
    const qsizetype at = fromAddress.lastIndexOf(u'@');
    if (at < 0)
        return SenderAuth::unknown;
    const QString fromDomain = fromAddress.sliced(at + 1).toLower();

    static const QRegularExpression equalsSign(
        QStringLiteral("\\s*=\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &value : authenticationResults) {
        std::optional<QString> text = IMAPParse::stripComments(value);
        if (!text)
            return SenderAuth::unknown;
        // Must come before the split into words, or "dmarc = pass" would become three words and
        // the clause would be missed.
        text->replace(equalsSign, QStringLiteral("="));
        for (const QString &clause : clauses(*text)) {
            const QStringList clauseWords = words(clause);
            if (!clauseWords.isEmpty() && clauseWords.first().toLower().startsWith(kDmarc))
                return verdict(clauseWords, fromDomain);
        }
    }
    return SenderAuth::unknown;
}

} // namespace brevane

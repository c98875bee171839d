/*
 * Reads fields out of a message's header block and turns a sender or a Message-ID into something
 * to show or open. A From value first loses its comments, is then scanned for angle brackets
 * outside quotes, and only after that is the display name unquoted and decoded, so encoded text
 * cannot change which address is found. A From value that is broken or holds several addresses
 * gives none, while an encoded word that cannot be decoded stays as written. Both links
 * percent-encode the bare Message-ID but keep different characters unescaped.
 */
#include "core/mail/imap_parse_headers.h"

#include "core/base/horizontal_whitespace.h"
#include "core/mail/imap_parse.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <utility>

namespace brevane::IMAPParse {

namespace {

constexpr QStringView kMailLinkAllowed = u"-._~";

// The grapheme clusters of a text, in order. Special characters (quotes, brackets, backslashes)
// only count when they stand alone in their cluster.
QList<QStringView> graphemes(const QString &text)
{
    // The clusters are views into `text`, which must outlive the list. A quote followed by a
    // combining accent forms one cluster of two characters, so is() does not take it for a quote.
    QList<QStringView> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        clusters.append(QStringView(text).sliced(start, end - start));
        start = end;
    }
    return clusters;
}

bool is(QStringView cluster, char16_t c)
{
    return cluster.size() == 1 && cluster.front() == c;
}

bool hasWhiteSpace(QStringView text)
{
    // Goes by whole code points, so a surrogate pair is tested as one character.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c))
            return true;
    }
    return false;
}

// Standard base64 with its pad characters, nothing ignored.
std::optional<QByteArray> strictBase64(QStringView text)
{
    // "QQ==" decodes to "A"; "QQ=" fails here on its length and "QQ=Q" below on its pad. Empty
    // text passes and gives empty bytes, which is not the same as none.
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'+' || c == u'/';
        // Pad characters only in the last two places, and only at the end.
        const bool pad = c == u'=' && i >= text.size() - 2 && (i == text.size() - 1 || text[i + 1] == u'=');
        if (!alphabet && !pad)
            return std::nullopt;
    }
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

int hexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    // Not a hex digit; qDecode() tests for this before it combines two digits.
    return -1;
}

// Q encoding: "_" is a space, "=" and two hex digits a byte, every other character its UTF-8.
QByteArray qDecode(QStringView text)
{
    // Underscores are replaced before the escapes are decoded, so an escaped one survives:
    // "a_b=5F" gives "a b_".
    const QList<uint> scalars = text.toString().replace(u'_', u' ').toUcs4();
    QByteArray bytes;
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        // An "=" without two hex digits after it is not an error: it falls through and is kept as
        // a plain character, as in a trailing "=4".
        if (scalars[i] == '=' && i + 2 < scalars.size() && hexValue(scalars[i + 1]) >= 0
            && hexValue(scalars[i + 2]) >= 0) {
            bytes.append(char(hexValue(scalars[i + 1]) * 16 + hexValue(scalars[i + 2])));
            i += 2;
            continue;
        }
        const char32_t scalar = scalars[i];
        bytes.append(QString::fromUcs4(&scalar, 1).toUtf8());
    }
    return bytes;
}

// The text of `bytes` in `charset`; none when they are not valid in it. A charset the system does
// not know is read as UTF-8, so plain ASCII still decodes.
std::optional<QString> decodeBytes(const QByteArray &bytes, const QString &charset)
{
    // Stateless: a sequence left open at the end is an error, not something to wait for.
    QStringDecoder decoder(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens in this assignment, so hasError() has to be asked afterwards.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// One encoded word of a text.
struct EncodedWord
{
    // Positions in the source text, from the "=" that opens the word up to just past the "=" that
    // closes it.
    qsizetype start = 0;
    qsizetype end = 0;
    // Lower-cased, without an RFC 2231 language ("utf-8*en" is "utf-8").
    QString charset;
    // None when the base64 is malformed; such a word is later written out undecoded.
    std::optional<QByteArray> bytes;
};

// True for empty text as well, so encoded words that touch each other count as adjacent.
bool onlyBlanks(QStringView text)
{
    for (QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

} // namespace

QStringList headerValues(QStringView name, QStringView block)
{
    // The colon is part of the prefix, so asking for "From" does not match a field such as
    // "From-X:".
    const QString prefix = name.toString() + u':';
    QStringList values;
    std::optional<QString> current;
    for (QStringView line : crlfLines(block)) {
        // A folded line joins the field being collected, with one space in place of the break and
        // its indentation. When the field before it was not the wanted one, `current` is empty and
        // the line is dropped.
        if (current && (line.startsWith(u' ') || line.startsWith(u'\t'))) {
            *current += u' ' + HorizontalWhitespace::trimmed(line).toString();
            continue;
        }
        if (current) {
            values.append(*current);
            current.reset();
        }
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            current = HorizontalWhitespace::trimmed(line.sliced(prefix.size())).toString();
    }
    // A field is stored only when the next unfolded line begins, so one that reaches the end of
    // the block is stored here.
    if (current)
        values.append(*current);
    return values;
}

std::optional<QString> headerValue(QStringView name, QStringView block)
{
    // None means that the field is absent; a field that is present but empty gives an empty
    // string.
    const QStringList values = headerValues(name, block);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

QString decodeEncodedWords(const QString &text)
{
    if (!text.contains(u"=?"))
        return text;
    // Captures the charset, the encoding letter and the payload. None of them may hold a "?",
    // which is what separates them.
    static const QRegularExpression pattern(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?="));

    QList<EncodedWord> words;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        EncodedWord word;
        word.start = match.capturedStart(0);
        word.end = match.capturedEnd(0);
        word.charset = match.captured(1).section(u'*', 0, 0).toLower();
        const QStringView encoded = match.capturedView(3);
        if (match.capturedView(2).compare(u"B", Qt::CaseInsensitive) == 0)
            word.bytes = strictBase64(encoded);
        else
            word.bytes = qDecode(encoded);
        words.append(word);
    }

    // Decoded texts per word; none leaves the word as it stands.
    QList<std::optional<QString>> decoded(words.size());
    for (qsizetype i = 0; i < words.size();) {
        if (!words[i].bytes) {
            ++i;
            continue;
        }
        // A run of adjacent words in one charset is decoded as one byte string, since senders split
        // long texts between words without regard to character boundaries.
        qsizetype j = i + 1;
        // Two words holding "=C3" and "=A9" in utf-8 are each invalid alone, but their joined
        // bytes are "é".
        QByteArray run = *words[i].bytes;
        while (j < words.size() && words[j].bytes && words[j].charset == words[i].charset
            && onlyBlanks(QStringView(text).sliced(words[j - 1].end, words[j].start - words[j - 1].end))) {
            run += *words[j].bytes;
            ++j;
        }
        const std::optional<QString> whole = decodeBytes(run, words[i].charset);
        // If a run of several words does not decode as a whole, each word is tried alone, so one
        // bad word does not spoil its neighbours. A single word has nothing further to try and
        // stays none.
        if (whole || j - i == 1) {
            decoded[i] = whole;
            // The first word holds the text of the whole run. The others get an empty string, not
            // none, so the loop below counts them as decoded and does not write their raw form.
            for (qsizetype k = i + 1; k < j; ++k)
                decoded[k] = QString();
        } else {
            for (qsizetype k = i; k < j; ++k)
                decoded[k] = decodeBytes(*words[k].bytes, words[k].charset);
        }
        i = j;
    }

    QString result;
    qsizetype position = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The source text between the end of the previous word and this one. It is copied unless
        // it only separates two decoded words, so blanks next to an undecoded word are kept.
        const QStringView between = QStringView(text).sliced(position, words[i].start - position);
        // RFC 2047: white space between two adjacent encoded words is not part of the text.
        const bool joined = i > 0 && decoded[i - 1] && decoded[i] && onlyBlanks(between);
        if (!joined)
            result += between;
        result += decoded[i] ? *decoded[i]
                             : QStringView(text).sliced(words[i].start, words[i].end - words[i].start);
        position = words[i].end;
    }
    // The text after the last word; with no words at all this is the whole input.
    result += QStringView(text).sliced(position);
    return result;
}

std::optional<QString> stripComments(const QString &text)
{
    QString result;
    int depth = 0;
    bool quoted = false;
    bool escaped = false;
    for (QStringView c : graphemes(text)) {
        // Inside a comment an escaped character is dropped with the rest. At depth 0 an escape can
        // only come from a quoted string, and there the character is kept.
        if (escaped) {
            if (depth == 0)
                result += c;
            escaped = false;
        } else if (depth > 0) {
            if (is(c, u'\\')) {
                escaped = true;
            } else if (is(c, u'(')) {
                ++depth;
            } else if (is(c, u')')) {
                // Nested comments end only when the outermost bracket closes. The space keeps the
                // neighbours apart: "a(b(c))d" becomes "a d".
                if (--depth == 0)
                    result += u' ';
            }
        } else if (quoted) {
            // Quotes and backslashes are copied unchanged, because parseFrom() and
            // cleanDisplayName() still need them to tell quoted text from structure.
            result += c;
            if (is(c, u'\\'))
                escaped = true;
            else if (is(c, u'"'))
                quoted = false;
        } else if (is(c, u'(')) {
            depth = 1;
        } else {
            result += c;
            if (is(c, u'"'))
                quoted = true;
        }
    }
    // An unclosed comment or quoted string makes the whole value unusable, since it is unclear
    // where the address would begin.
    if (depth != 0 || quoted || escaped)
        return std::nullopt;
    return result;
}

bool isPlausibleAddress(QStringView text)
{
    // Needs something on both sides of the last "@": "a@b" passes, "@b" and "a@" do not.
    const qsizetype at = text.lastIndexOf(u'@');
    return at > 0 && at < text.size() - 1 && !hasWhiteSpace(text);
}

namespace {

std::optional<QString> cleanDisplayName(const QString &text)
{
    QString unquoted;
    bool escaped = false;
    for (QStringView c : graphemes(text)) {
        if (escaped) {
            unquoted += c;
            escaped = false;
        } else if (is(c, u'\\')) {
            escaped = true;
        } else if (!is(c, u'"')) {
            unquoted += c;
        }
    }
    // Decoding follows unquoting, so an encoded word inside quotes is decoded too, and quotes that
    // come out of the decoding stay in the name.
    const QString decoded = decodeEncodedWords(unquoted);
    QStringList pieces;
    QString piece;
    // Runs of white space, line breaks from decoded text included, shrink to one space, and those
    // at the ends vanish.
    for (const char32_t c : decoded.toUcs4()) {
        if (QChar::isSpace(c)) {
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
        } else {
            piece += QString::fromUcs4(&c, 1);
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    // A name of nothing but quotes or blanks counts as no name.
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(u' ');
}

// Percent-encodes every UTF-8 byte of what `keep` does not accept; none for a broken surrogate.
std::optional<QString> percentEncoded(const QString &text, bool (*keep)(char32_t))
{
    QString result;
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size();) {
        char32_t scalar = view[i].unicode();
        qsizetype length = 1;
        // A surrogate pair is taken as one scalar of length 2, so it is tested and encoded whole.
        if (QChar::isHighSurrogate(scalar) && i + 1 < view.size() && view[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(view[i], view[i + 1]);
            length = 2;
        } else if (QChar::isSurrogate(scalar)) {
            return std::nullopt;
        }
        const QStringView piece = view.sliced(i, length);
        if (keep(scalar)) {
            result += piece;
        } else {
            static constexpr char16_t kHex[] = u"0123456789ABCDEF";
            // Each UTF-8 byte becomes "%" and two digits: "é" gives %C3%A9.
            for (const char byte : piece.toUtf8()) {
                result += u'%';
                // The cast to uchar matters: where char is signed, a byte above 0x7F would give a
                // negative index.
                result += QChar(kHex[uchar(byte) >> 4]);
                result += QChar(kHex[uchar(byte) & 0xF]);
            }
        }
        i += length;
    }
    return result;
}

// Letters, marks and digits of any script.
bool isAlphanumeric(char32_t c)
{
    // Marks are kept so that a letter written with a combining accent is not split into a plain
    // and an encoded part.
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool isMailLinkCharacter(char32_t c)
{
    // The ASCII test comes before the narrowing to 16 bits, which would otherwise turn a code
    // point such as U+1002D into "-".
    return isAlphanumeric(c) || (c < 0x80 && kMailLinkAllowed.contains(QChar(char16_t(c))));
}

std::optional<QString> bareMessageID(const QString &messageID)
{
    qsizetype begin = 0;
    qsizetype end = messageID.size();
    const auto trimmable = [](QChar c) { return c == u'<' || c == u'>' || c == u' ' || c == u'\t'; };
    // Only the ends are trimmed, so "<a.b@c>" gives "a.b@c" and brackets within the ID stay. An ID
    // of nothing but brackets and blanks gives none.
    while (begin < end && trimmable(messageID[begin]))
        ++begin;
    while (end > begin && trimmable(messageID[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;
    return messageID.sliced(begin, end - begin);
}

} // namespace

std::optional<Address> parseFrom(const QString &value)
{
    const std::optional<QString> stripped = stripComments(value);
    if (!stripped)
        return std::nullopt;
    bool quoted = false;
    bool escaped = false;
    std::optional<qsizetype> open;
    std::optional<qsizetype> close;
    qsizetype position = 0;
    for (QStringView c : graphemes(*stripped)) {
        // Positions count UTF-16 units, not clusters, so `open` and `close` can be used to slice
        // the text below.
        const qsizetype at = position;
        position += c.size();
        if (quoted) {
            if (escaped)
                escaped = false;
            else if (is(c, u'\\'))
                escaped = true;
            else if (is(c, u'"'))
                quoted = false;
        } else if (is(c, u'"')) {
            quoted = true;
        } else if (is(c, u'<')) {
            // A second "<", a ">" before any "<" and a second ">" all reject the value, so at most
            // one pair is left.
            if (open)
                return std::nullopt;
            open = at;
        } else if (is(c, u'>')) {
            if (!open || close)
                return std::nullopt;
            close = at;
        } else if (is(c, u',') || is(c, u';')) {
            // The field must hold exactly one address.
            return std::nullopt;
        }
    }
    if (quoted)
        return std::nullopt;
    const QStringView text(*stripped);
    // Without a "<" the whole text has to be the address, and there is no name.
    if (!open) {
        const QStringView address = HorizontalWhitespace::trimmed(text);
        if (!isPlausibleAddress(address))
            return std::nullopt;
        return Address {std::nullopt, address.toString()};
    }
    if (!close)
        return std::nullopt;
    // Only white space may follow the ">"; in "<a@b> c" the extra word rejects the value.
    for (const char32_t c : text.sliced(*close + 1).toUcs4()) {
        if (!QChar::isSpace(c))
            return std::nullopt;
    }
    const QStringView address = HorizontalWhitespace::trimmed(text.sliced(*open + 1, *close - *open - 1));
    if (!isPlausibleAddress(address))
        return std::nullopt;
    return Address {cleanDisplayName(text.first(*open).toString()), address.toString()};
}

std::optional<QString> gmailLink(const QString &messageID, const QString &webHost)
{
    const std::optional<QString> id = bareMessageID(messageID);
    if (!id)
        return std::nullopt;
    // Everything but letters, marks and digits is encoded, so "<a.b@c>" ends the link with
    // a%2Eb%40c.
    const std::optional<QString> encoded = percentEncoded(*id, isAlphanumeric);
    if (!encoded)
        return std::nullopt;
    return QStringLiteral("https://") + webHost + QStringLiteral("/mail/#search/rfc822msgid%3A") + *encoded;
}

std::optional<QString> appleMailLink(const QString &messageID)
{
    const std::optional<QString> id = bareMessageID(messageID);
    if (!id)
        return std::nullopt;
    const std::optional<QString> encoded = percentEncoded(*id, isMailLinkCharacter);
    if (!encoded)
        return std::nullopt;
    return QStringLiteral("message://%3C") + *encoded + QStringLiteral("%3E");
}

} // namespace brevane::IMAPParse

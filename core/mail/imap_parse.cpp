/*
 * Picks single facts out of server text by splitting it into lines and testing how each line
 * begins. The readers of search, select, status and list answers work on string views from
 * crlfLines(), while fetchBlocks() walks the raw bytes because literal lengths count bytes. Lines
 * that do not fit are passed over, so a missing value comes back as none or as an empty list.
 * Several helpers return views into the caller's text, which must outlive them.
 */
#include "core/mail/imap_parse.h"

#include "core/base/decimal_integer.h"
#include "core/base/horizontal_whitespace.h"

#include <QRegularExpression>

#include <limits>

namespace brevane::IMAPParse {

namespace {

constexpr QStringView kSearch = u"* SEARCH";
// Compared with an upper-cased line in bracketValue(), so it must stay upper case.
constexpr QStringView kUntaggedOK = u"* OK";
constexpr QStringView kNoSelect = u"\\Noselect";

QStringView trimmed(QStringView text)
{
    return HorizontalWhitespace::trimmed(text);
}

// An unsigned 32-bit decimal: an optional "+", then ASCII digits only.
std::optional<quint32> parseUInt32(QStringView text)
{
    if (text.startsWith(u'+'))
        text = text.sliced(1);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - u'0');
        // Checked after each digit, so `value` is at most 4294967295 before the next step and ten
        // times that still fits 64 bits. "4294967295" is accepted, "4294967296" is not.
        if (value > std::numeric_limits<quint32>::max())
            return std::nullopt;
    }
    return quint32(value);
}

// The value of one response code ("[KEY value]") on the first untagged OK line that carries it.
// Read from the upper-cased line, so the key matches in any letter case.
std::optional<QString> bracketValue(QStringView key, QStringView response)
{
    // The blank after the key keeps a longer key with the same beginning from matching. "* OK
    // [UIDNEXT 4392] Predicted" gives "4392".
    const QString needle = u'[' + key.toString() + u' ';
    for (QStringView line : crlfLines(response)) {
        const QString upper = line.toString().toUpper();
        if (!upper.startsWith(kUntaggedOK))
            continue;
        const qsizetype at = upper.indexOf(needle);
        if (at < 0)
            continue;
        // Offsets and value both come from `upper`: upper-casing can change the length of a text,
        // so these offsets need not fit the original line.
        const qsizetype from = at + needle.size();
        const qsizetype close = upper.indexOf(u']', from);
        if (close < 0)
            continue;
        return trimmed(QStringView(upper).sliced(from, close - from)).toString();
    }
    return std::nullopt;
}

// One line of a LIST or XLIST listing: its attributes and what follows them.
struct ListLine
{
    QStringList attributes;
    // Begins at the ")" that closes the attributes. It is a view into the listing and is valid
    // only while that text lives.
    QStringView rest;
};

std::optional<ListLine> listLine(QStringView rawLine)
{
    const QStringView line = trimmed(rawLine);
    if (!line.startsWith(u"* LIST ") && !line.startsWith(u"* XLIST "))
        return std::nullopt;
    const qsizetype open = line.indexOf(u'(');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = line.indexOf(u')', open);
    if (close < 0)
        return std::nullopt;
    // For `* LIST (\HasNoChildren \Archive) "/" "Old mail"` the attributes are \HasNoChildren and
    // \Archive, and the rest is `) "/" "Old mail"`.
    ListLine result;
    for (QStringView piece : line.sliced(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts))
        result.attributes.append(piece.toString());
    result.rest = line.sliced(close);
    return result;
}

// The mailbox name at the end of a LIST line: the last quoted string (escapes left as they are), or
// else the last word. A name sent as a literal is not supported: its "{n}" marker is the last word.
std::optional<QString> listMailboxName(QStringView rest)
{
    rest = trimmed(rest);
    // The closing quote is cut off and the quote before it is looked for from the end, so the
    // separator is never reached: `) "/" "Old mail"` gives Old mail. An empty quoted name gives
    // none.
    if (rest.endsWith(u'"')) {
        const QStringView inner = rest.chopped(1);
        const qsizetype open = inner.lastIndexOf(u'"');
        if (open < 0)
            return std::nullopt;
        const QStringView name = inner.sliced(open + 1);
        if (name.isEmpty())
            return std::nullopt;
        return name.toString();
    }
    const QList<QStringView> pieces = rest.split(u' ', Qt::SkipEmptyParts);
    // A lone ")" means that the line ended after its attributes, so it names no mailbox.
    if (pieces.isEmpty() || pieces.last() == u")")
        return std::nullopt;
    return pieces.last().toString();
}

bool hasAttribute(const QStringList &attributes, QStringView wanted)
{
    for (const QString &attribute : attributes) {
        if (QStringView(attribute).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// The result has at least one entry, and text ending in CR LF ends with an empty one: "a\r\nb\r\n"
// gives "a", "b" and "".
QList<QStringView> crlfLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u"\r\n", start);
        if (end < 0) {
            lines.append(text.sliced(start));
            return lines;
        }
        lines.append(text.sliced(start, end - start));
        start = end + 2;
    }
}

QList<qint64> searchUIDs(QStringView response)
{
    QList<qint64> uids;
    for (QStringView line : crlfLines(response)) {
        if (!line.startsWith(kSearch, Qt::CaseInsensitive))
            continue;
        // "* SEARCH 4 9" gives 4 and 9, and a bare "* SEARCH" adds nothing. In "(MODSEQ 917)" both
        // pieces carry a bracket, so neither is taken for a UID.
        for (QStringView piece : line.sliced(kSearch.size()).split(u' ', Qt::SkipEmptyParts)) {
            if (const auto uid = DecimalInteger::parse(piece))
                uids.append(*uid);
        }
    }
    return uids;
}

MailboxStatus selectStatus(QStringView response)
{
    MailboxStatus status;
    // Each code is looked up on its own, so one that is missing or malformed leaves only its own
    // field unset.
    if (const auto value = bracketValue(u"UIDVALIDITY", response))
        status.uidValidity = parseUInt32(*value);
    if (const auto value = bracketValue(u"UIDNEXT", response))
        status.uidNext = DecimalInteger::parse(*value);
    return status;
}

namespace {

// The value of `name` in the attribute list of the first untagged STATUS line.
std::optional<QStringView> statusItem(QStringView response, QStringView name)
{
    for (QStringView line : crlfLines(response)) {
        if (!line.startsWith(u"* STATUS ", Qt::CaseInsensitive))
            continue;
        // The last "(" is used because a mailbox name may hold brackets too: in `* STATUS "a (b)"
        // (UIDNEXT 5)` the attribute list is the second pair.
        const qsizetype open = line.lastIndexOf(u'(');
        const qsizetype close = line.indexOf(u')', open + 1);
        if (open < 0 || close < 0)
            continue;
        const QList<QStringView> items =
            line.sliced(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
        // Steps by two, so only names are compared and never values. A last name without a value
        // is ignored.
        for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
            if (items[i].compare(name, Qt::CaseInsensitive) == 0)
                return items[i + 1];
        }
        // The first line with an attribute list decides, even when it lacks the wanted name; later
        // STATUS lines are not read.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

MailboxStatus statusAttributes(QStringView response)
{
    MailboxStatus status;
    if (const std::optional<QStringView> value = statusItem(response, u"UIDVALIDITY"))
        status.uidValidity = parseUInt32(*value);
    if (const std::optional<QStringView> value = statusItem(response, u"UIDNEXT"))
        status.uidNext = DecimalInteger::parse(*value);
    return status;
}

std::optional<qint64> statusHighestModSeq(QStringView response)
{
    const std::optional<QStringView> value = statusItem(response, u"HIGHESTMODSEQ");
    return value ? DecimalInteger::parse(*value) : std::nullopt;
}

QList<FetchedMessage> fetchBlocks(const QByteArray &response)
{
    static const QRegularExpression uidPattern(QStringLiteral("UID (\\d+)"));
    static const QRegularExpression literalPattern(QStringLiteral("\\{(\\d+)\\}\\s*$"));

    QList<FetchedMessage> messages;
    const qsizetype size = response.size();
    qsizetype start = 0;
    for (;;) {
        const qsizetype cr = response.indexOf("\r\n", start);
        if (cr < 0)
            return messages;
        const qsizetype next = cr + 2;
        // Only the line is converted to text for matching. `start` and `next` stay byte offsets
        // into the response, as the literal's length requires.
        const QString line = QString::fromUtf8(response.constData() + start, cr - start);
        start = next;
        if (!line.startsWith(u"* ") || !line.contains(u" FETCH ", Qt::CaseInsensitive))
            continue;

        std::optional<qint64> uid;
        // The whole match is "UID 42"; dropping its first four characters leaves "42".
        if (const QRegularExpressionMatch match = uidPattern.match(line); match.hasMatch())
            uid = DecimalInteger::parse(match.capturedView(0).sliced(4));

        const QRegularExpressionMatch literal = literalPattern.match(line);
        if (!literal.hasMatch())
            continue;
        // The whole match without its first and last character: a blank after the "}" leaves the
        // "}" in, so a marker followed by white space never parses.
        const std::optional<qint64> n = DecimalInteger::parse(literal.capturedView(0).sliced(1).chopped(1));
        // `size - next` is what is left of the response. Comparing with it, instead of adding n to
        // `next`, cannot overflow for a huge n, and a literal that has not fully arrived yields no
        // message.
        if (!n || *n <= 0 || !uid || *n > size - next)
            continue;
        messages.append({*uid, QString::fromUtf8(response.constData() + next, qsizetype(*n))});
        // With "{6}" and the content "A: b\r\n", the six bytes become the headers and reading goes
        // on at the closing ")".
        start = next + qsizetype(*n);
    }
}

std::optional<QString> specialUseMailbox(QStringView listing, const QStringList &preferring)
{
    const QList<QStringView> lines = crlfLines(listing);
    // Attributes form the outer loop, so a mailbox with the first attribute on the last line beats
    // one with the second attribute on the first line.
    for (const QString &attribute : preferring) {
        for (QStringView rawLine : lines) {
            const std::optional<ListLine> line = listLine(rawLine);
            if (!line || !hasAttribute(line->attributes, attribute))
                continue;
            // A line that carries the attribute but has no readable name is passed over, and the
            // search goes on.
            if (auto name = listMailboxName(line->rest))
                return name;
        }
    }
    return std::nullopt;
}

std::optional<QString> namedMailbox(QStringView listing, QStringView name)
{
    for (QStringView rawLine : crlfLines(listing)) {
        const std::optional<ListLine> line = listLine(rawLine);
        if (!line || hasAttribute(line->attributes, kNoSelect))
            continue;
        auto found = listMailboxName(line->rest);
        if (found && QStringView(*found).compare(name, Qt::CaseInsensitive) == 0)
            return found;
    }
    return std::nullopt;
}

} // namespace brevane::IMAPParse

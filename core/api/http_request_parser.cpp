#include "core/api/http_request_parser.h"

#include "core/api/http_head_lines.h"
#include "core/base/horizontal_whitespace.h"

#include <limits>

namespace brevane::HTTPRequestParser {

namespace {

constexpr QStringView kContentLength = u"content-length";
constexpr QStringView kAgentPath = u"/agent";
constexpr QStringView kAgentPrefix = u"/agent/";

// A decimal integer: an optional "+" or "-", then one or more ASCII digits and nothing else. None when
// it does not fit a signed 64-bit integer.
std::optional<qint64> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one value more than the positive side.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 result = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (result < (kMin + digit) / 10)
            return std::nullopt;
        result = result * 10 - digit;
    }
    if (negative)
        return result;
    if (result == kMin)
        return std::nullopt;
    return -result;
}

} // namespace

qint64 contentLength(QStringView head)
{
    for (QStringView line : HTTPHeadLines::lines(head)) {
        const auto header = HTTPHeadLines::headerLine(line);
        if (!header || !HTTPHeadLines::nameMatches(*header, kContentLength))
            continue;
        const std::optional<qint64> length = parseDecimal(HorizontalWhitespace::trimmed(header->value));
        return length && *length > 0 ? *length : 0;
    }
    return 0;
}

std::optional<QString> path(QStringView head)
{
    const QStringView requestLine = HTTPHeadLines::firstLine(head);
    // The second blank-separated word; runs of blanks count as one separator.
    qsizetype i = 0;
    const qsizetype n = requestLine.size();
    while (i < n && requestLine[i] == u' ')
        ++i;
    while (i < n && requestLine[i] != u' ')
        ++i;
    while (i < n && requestLine[i] == u' ')
        ++i;
    if (i == n)
        return std::nullopt;
    const qsizetype targetStart = i;
    while (i < n && requestLine[i] != u' ')
        ++i;
    const QStringView target = requestLine.sliced(targetStart, i - targetStart);
    if (!target.startsWith(u'/'))
        return std::nullopt;
    const qsizetype query = target.indexOf(u'?');
    return (query < 0 ? target : target.first(query)).toString();
}

std::optional<QString> value(QStringView name, QStringView head)
{
    const QString lowerName = name.toString().toLower();
    const QList<QStringView> lines = HTTPHeadLines::lines(head);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto header = HTTPHeadLines::headerLine(lines[i]);
        if (!header || !HTTPHeadLines::nameMatches(*header, lowerName))
            continue;
        const QStringView trimmed = HorizontalWhitespace::trimmed(header->value);
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed.toString();
    }
    return std::nullopt;
}

AgentRoute agentRoute(const std::optional<QString> &path)
{
    if (!path)
        return AgentRoute::none();
    if (*path == kAgentPath)
        return AgentRoute::unknown();
    if (!path->startsWith(kAgentPrefix))
        return AgentRoute::none();
    if (const auto source = agentSourceFromRawValue(QStringView(*path).sliced(kAgentPrefix.size())))
        return AgentRoute::agent(*source);
    return AgentRoute::unknown();
}

} // namespace brevane::HTTPRequestParser

/*
 * Reads single facts out of a request head by scanning its lines and slicing views. Texts handed
 * out are copied into a QString, so they stay valid after the head is gone. The path function's
 * result has the type agentRoute takes, so a head without a usable path leads to the route none.
 */
#include "core/api/http_request_parser.h"

#include "core/api/http_head_lines.h"
#include "core/base/decimal_integer.h"
#include "core/base/horizontal_whitespace.h"

namespace brevane::HTTPRequestParser {

namespace {

constexpr QStringView kContentLength = u"content-length";
constexpr QStringView kAgentPath = u"/agent";
constexpr QStringView kAgentPrefix = u"/agent/";

} // namespace

qint64 contentLength(QStringView head)
{
    for (QStringView line : HTTPHeadLines::lines(head)) {
        const auto header = HTTPHeadLines::headerLine(line);
        if (!header || !HTTPHeadLines::nameMatches(*header, kContentLength))
            continue;
        const std::optional<qint64> length =
            DecimalInteger::parse(HorizontalWhitespace::trimmed(header->value));
        // A failed parse ends the search with 0, so a later Content-Length line cannot stand in
        // for a bad first one.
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
    // For "POST  /agent?x=1 HTTP/1.1" these three loops pass the method and both blanks, leaving i
    // on the slash.
    while (i < n && requestLine[i] == u' ')
        ++i;
    while (i < n && requestLine[i] != u' ')
        ++i;
    while (i < n && requestLine[i] == u' ')
        ++i;
    // No second word, as in "POST" or "POST ".
    if (i == n)
        return std::nullopt;
    const qsizetype targetStart = i;
    while (i < n && requestLine[i] != u' ')
        ++i;
    const QStringView target = requestLine.sliced(targetStart, i - targetStart);
    if (!target.startsWith(u'/'))
        return std::nullopt;
    const qsizetype query = target.indexOf(u'?');
    // The target begins with a slash, so a "?" sits at index 1 or later and the path is never
    // empty: "/agent?x=1" gives "/agent".
    return (query < 0 ? target : target.first(query)).toString();
}

std::optional<QString> value(QStringView name, QStringView head)
{
    // nameMatches lower-cases only the header's side, so the wanted name must be lowered first.
    const QString lowerName = name.toString().toLower();
    const QList<QStringView> lines = HTTPHeadLines::lines(head);
    // Index 0 is the request line, which contentLength does not skip.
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
    // The whole remainder must be a raw value: "/agent/codex" gives codex, while "/agent/codex/"
    // and "/agent/" end as unknown.
    if (const auto source = agentSourceFromRawValue(QStringView(*path).sliced(kAgentPrefix.size())))
        return AgentRoute::agent(*source);
    return AgentRoute::unknown();
}

} // namespace brevane::HTTPRequestParser

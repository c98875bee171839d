/*
 * Checks the functions that read a raw HTTP request head: the body length, the path, a named
 * header's value and the agent route. Each takes the whole head as text, splits it at CRLF only
 * and keeps no state. Routing is done in two steps, path() first and agentRoute() on its result,
 * and one test runs both together. The functions differ in how they treat the request line and
 * blank values, which the tables spell out.
 */
#include "core/api/http_request_parser.h"

#include <gtest/gtest.h>

namespace brevane::HTTPRequestParser {
namespace {

using namespace Qt::StringLiterals;
using OptString = std::optional<QString>;

// Puts CRLF between lines but none after the last, so the final line ends with the text.
QString head(std::initializer_list<QString> lines)
{
    return QStringList(lines).join(u"\r\n"_s);
}

// Blanks around the number and one leading sign are accepted. A negative, malformed or overflowing
// value gives 0, so a caller cannot tell these from a real length of 0. The limit is the value,
// not the digit count: 9223372036854775807 fits in qint64 and one more gives 0, while a long run
// of leading zeros still reads as 70000.
TEST(HTTPRequestParser, ContentLengthAcceptsOnlyAPlainDecimal)
{
    const struct
    {
        const char16_t *value;
        qint64 length;
    } rows[] = {
        {u"42", 42},
        {u"  42 \t", 42},
        {u"+7", 7},
        {u"-3", 0},
        {u"0", 0},
        {u"-0", 0},
        {u"12abc", 0},
        {u"0x10", 0},
        {u"1 2", 0},
        {u"1.5", 0},
        {u"+", 0},
        {u"--1", 0},
        {u"\u0664\u0662", 0}, // Arabic-Indic digits are not decimal digits here
        {u"\uff14\uff12", 0}, // nor are full-width ones
        {u"9223372036854775807", 9223372036854775807LL},
        {u"9223372036854775808", 0},
        {u"99999999999999999999", 0},
        {u"-9223372036854775808", 0},
        {u"-9223372036854775809", 0},
        {u"00000000000000000000000000070000", 70000},
    };
    for (const auto &r : rows) {
        const QString value = QString::fromUtf16(r.value);
        SCOPED_TRACE(value.toStdString());
        EXPECT_EQ(contentLength(head({u"POST / HTTP/1.1"_s, u"Content-Length: "_s + value})), r.length);
    }
}

// The name is compared without regard to case or the blanks around it.
TEST(HTTPRequestParser, ContentLengthTakesTheFirstMatchingLine)
{
    const struct
    {
        QString head;
        qint64 length;
    } rows[] = {
        {head({u"POST / HTTP/1.1"_s, u"CONTENT-LENGTH: 9"_s}), 9},
        {head({u"POST / HTTP/1.1"_s, u" content-length\t: 9"_s}), 9},
        // The first line decides even when it is invalid.
        {head({u"POST / HTTP/1.1"_s, u"Content-Length: x"_s, u"Content-Length: 5"_s}), 0},
        {head({u"POST / HTTP/1.1"_s, u"Content-Length: 5"_s, u"Content-Length: 6"_s}), 5},
        // A blank value is still a header line, and decides.
        {head({u"POST / HTTP/1.1"_s, u"Content-Length:  "_s, u"Content-Length: 6"_s}), 0},
        // A line ending at its colon is no header line and is passed over.
        {head({u"POST / HTTP/1.1"_s, u"Content-Length:"_s, u"Content-Length: 6"_s}), 6},
        // The request line is looked at too.
        {u"Content-Length: 8"_s, 8},
        // Leading colons are skipped; the first colon after a character ends the name.
        {head({u"POST / HTTP/1.1"_s, u"::Content-Length:12"_s}), 12},
        {head({u"POST / HTTP/1.1"_s, u"Content-Length: 1:2"_s}), 0},
        // A bare LF does not end a line: the whole head is the request line.
        {u"POST / HTTP/1.1\nContent-Length: 5"_s, 0},
        {head({u"POST / HTTP/1.1"_s, u"Host: x"_s}), 0},
        {QString(), 0},
        {u":::"_s, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.head.toStdString());
        EXPECT_EQ(contentLength(r.head), r.length);
    }
}

// The path is the second word of the first line, cut at the question mark. It has to begin with a
// slash, so a full URL or an asterisk gives nullopt. Nothing is decoded, and a fragment stays:
// /a%20b#frag comes back as it is. In the last row the bare LF merely becomes part of the third
// word, leaving /x intact.
TEST(HTTPRequestParser, PathIsTheTargetWithoutItsQuery)
{
    const struct
    {
        QString head;
        OptString path;
    } rows[] = {
        {u"POST /agent/codex HTTP/1.1"_s, u"/agent/codex"_s},
        {u"  POST   /agent/codex   HTTP/1.1  "_s, u"/agent/codex"_s},
        {u"POST /agent/codex?x=1&y=/ HTTP/1.1"_s, u"/agent/codex"_s},
        {u"POST /?q HTTP/1.1"_s, u"/"_s},
        {u"GET / HTTP/1.1"_s, u"/"_s},
        {u"GET /a%20b#frag HTTP/1.1"_s, u"/a%20b#frag"_s},
        {u"POST /x"_s, u"/x"_s},
        {u"POST http://127.0.0.1:17893/agent/codex HTTP/1.1"_s, std::nullopt},
        {u"POST * HTTP/1.1"_s, std::nullopt},
        {u"POST"_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {QString(), std::nullopt},
        // Only blanks separate words: a tab stays inside the word.
        {u"POST\t/x HTTP/1.1"_s, std::nullopt},
        {head({u"POST /first HTTP/1.1"_s, u"X: GET /second"_s}), u"/first"_s},
        {head({u"POST"_s, u"GET /second HTTP/1.1"_s}), std::nullopt},
        {u"POST /x HTTP/1.1\nHost: 127.0.0.1:17893"_s, u"/x"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.head.toStdString());
        EXPECT_EQ(path(r.head), r.path);
    }
}

TEST(HTTPRequestParser, ValueSkipsTheRequestLineAndStopsAtTheFirstMatch)
{
    // The first entry stands where the request line belongs, so its value must not be found.
    // X-Empty ends at its colon and is passed over, which lets the later "found" win. X-Blank has
    // blanks after the colon, so it counts as the match, gives nullopt and hides "later".
    const QString request = head({
        u"X-Brevane-Host: on-the-request-line"_s,
        u"Content-Type: application/json"_s,
        u"X-Empty:"_s,
        u"X-Blank: \t "_s,
        u"X-Blank: later"_s,
        u"X-Empty: found"_s,
        u"x-brevane-host:\tcom.example.Term  "_s,
        u"X-Brevane-Host: second"_s,
        u"X-Url: http://a:1/b"_s,
        u"X-Spaced : v"_s,
    });
    const struct
    {
        const char16_t *name;
        OptString value;
    } rows[] = {
        {u"X-Brevane-Host", u"com.example.Term"_s},
        {u"x-BREVANE-host", u"com.example.Term"_s},
        {u"content-type", u"application/json"_s},
        {u"X-Empty", u"found"_s},
        {u"X-Blank", std::nullopt},
        {u"X-Url", u"http://a:1/b"_s},
        {u"X-Spaced", u"v"_s},
        {u"Authorization", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.name).toStdString());
        EXPECT_EQ(value(QString::fromUtf16(r.name), request), r.value);
    }
    // With a single line, that line is the request line and is skipped. In the next check the bare
    // LF leaves Host on that same line.
    EXPECT_EQ(value(u"Host", u"Host: 127.0.0.1:17893"_s), std::nullopt);
    EXPECT_EQ(value(u"Host", u"GET / HTTP/1.1\nHost: 127.0.0.1:17893"_s), std::nullopt);
    EXPECT_EQ(value(u"Host", QString()), std::nullopt);
}

// Exactly /agent, or anything beginning with /agent/, belongs to the agent routes and is unknown
// unless the rest is a raw source name letter for letter. Other paths, including /agents and a
// missing path, give none.
TEST(HTTPRequestParser, AgentRoutes)
{
    const struct
    {
        OptString path;
        AgentRoute route;
    } rows[] = {
        {u"/agent/claude-code"_s, AgentRoute::agent(AgentSource::claudeCode)},
        {u"/agent/codex"_s, AgentRoute::agent(AgentSource::codex)},
        {u"/agent/Codex"_s, AgentRoute::unknown()},
        {u"/agent/codex/"_s, AgentRoute::unknown()},
        {u"/agent/"_s, AgentRoute::unknown()},
        {u"/agent"_s, AgentRoute::unknown()},
        {u"/agent/gemini"_s, AgentRoute::unknown()},
        {u"/agent//codex"_s, AgentRoute::unknown()},
        {u"/agents"_s, AgentRoute::none()},
        {u"/agentcodex"_s, AgentRoute::none()},
        {u"/Agent/codex"_s, AgentRoute::none()},
        {u"/"_s, AgentRoute::none()},
        {u""_s, AgentRoute::none()},
        {std::nullopt, AgentRoute::none()},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(agentRoute(r.path), r.route);
    }
    // The table relies on route equality, so make sure it tells both sources and kinds apart.
    EXPECT_NE(AgentRoute::agent(AgentSource::codex), AgentRoute::agent(AgentSource::claudeCode));
    EXPECT_NE(AgentRoute::none(), AgentRoute::unknown());
}

// The method plays no part: GET /agent is unknown just as a POST would be. The full URL names
// /agent/codex but has no path for path(), so it ends as none.
TEST(HTTPRequestParser, RouteOfAWholeHead)
{
    const struct
    {
        QString requestLine;
        AgentRoute route;
    } rows[] = {
        {u"POST /agent/codex?from=hook HTTP/1.1"_s, AgentRoute::agent(AgentSource::codex)},
        {u"POST http://127.0.0.1:17893/agent/codex HTTP/1.1"_s, AgentRoute::none()},
        {u"POST"_s, AgentRoute::none()},
        {u"GET /agent HTTP/1.1"_s, AgentRoute::unknown()},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.requestLine.toStdString());
        EXPECT_EQ(agentRoute(path(head({r.requestLine, u"Host: 127.0.0.1:17893"_s}))), r.route);
    }
}

// The head comes from any local process: a long or hostile one is read in one pass and never
// out of bounds.
TEST(HTTPRequestParser, HostileHeadsAreReadInOnePass)
{
    // The first four texts are 131072 characters each, so work that grew with the square of the
    // length would show. The last holds unpaired surrogates, which are not valid UTF-16.
    const QString colons(131072, u':');
    const QString crlfs = u"\r\n"_s.repeated(65536);
    const QString blanks = u"POST"_s + QString(131068, u' ');
    const QString lone = u"\r"_s + QString(131071, u'\n');
    const QString surrogates = u"POST /"_s + QString(1000, QChar(0xD800)) + u"\r\nContent-Length: 1"_s;
    for (const QString &hostile : {colons, crlfs, blanks, lone, surrogates}) {
        // The exact results matter only for the texts checked after the loop; here each call just
        // has to return.
        EXPECT_GE(contentLength(hostile), 0);
        (void)path(hostile);
        (void)value(u"Host", hostile);
    }
    EXPECT_EQ(contentLength(surrogates), 1);
    // The surrogates come back unchanged, neither replaced nor dropped.
    EXPECT_EQ(path(surrogates), u"/"_s + QString(1000, QChar(0xD800)));
    // Blanks alone after the method make no second word.
    EXPECT_EQ(path(blanks), std::nullopt);
}

} // namespace
} // namespace brevane::HTTPRequestParser

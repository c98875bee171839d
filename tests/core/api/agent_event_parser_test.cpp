/*
 * Feeds hook bodies to the parser and checks the event that comes back, or that none does. A Stop
 * body gives a finished event, while Notification and PermissionRequest bodies give one that needs
 * the user; the rest of the body supplies project, detail and session. The agent source and home
 * folder come from the caller, not the body. The detail of a reply is a shortened summary, so
 * summary() is tested on its own first and then once through parse().
 */
#include "core/api/agent_event_parser.h"
#include "core/base/graphemes.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace brevane::AgentEventParser {
namespace {

using namespace Qt::StringLiterals;
using OptString = std::optional<QString>;
using Kind = AgentEvent::Kind;

// Passed in rather than read from the environment, so the project rows give the same result on
// every machine.
const QString kHome = u"/home/ada"_s;

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Goes through real JSON bytes, so these tests use the same entry point as the malformed bodies
// further down, which no QJsonObject could hold.
std::optional<AgentEvent> parseObject(const QJsonObject &object, AgentSource source = AgentSource::claudeCode)
{
    return parse(source, json(object), kHome);
}

TEST(AgentEventParser, StopEvents)
{
    // The mere presence of agent_id drops the event, even with a null value. For cwd, session_id
    // and last_assistant_message a wrong type counts as absent instead, and the finished event
    // still comes out.
    const struct
    {
        const char *name;
        QJsonObject body;
        std::optional<AgentEvent> event;
    } rows[] = {
        {"finished with reply",
            {{"hook_event_name", "Stop"}, {"cwd", "/home/ada/src/api"}, {"session_id", "s-1"},
                {"stop_hook_active", true}, {"last_assistant_message", "All **tests** pass."}},
            AgentEvent {AgentSource::claudeCode, Kind::finished, u"api"_s, u"All tests pass."_s, u"s-1"_s}},
        {"no reply", {{"hook_event_name", "Stop"}},
            AgentEvent {AgentSource::claudeCode, Kind::finished, std::nullopt, std::nullopt, std::nullopt}},
        {"subagent", {{"hook_event_name", "Stop"}, {"agent_id", "a-7"}, {"last_assistant_message", "x"}},
            std::nullopt},
        {"subagent with a null id", {{"hook_event_name", "Stop"}, {"agent_id", QJsonValue::Null}},
            std::nullopt},
        {"mistyped keys count as absent",
            {{"hook_event_name", "Stop"}, {"cwd", 3}, {"session_id", true}, {"last_assistant_message", 1}},
            AgentEvent {AgentSource::claudeCode, Kind::finished, std::nullopt, std::nullopt, std::nullopt}},
        {"blank reply", {{"hook_event_name", "Stop"}, {"last_assistant_message", " \n\t\n"}},
            AgentEvent {AgentSource::claudeCode, Kind::finished, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(parseObject(r.body), r.event);
    }
}

TEST(AgentEventParser, NotificationEvents)
{
    // The rows carry no cwd or session_id, so project and session stay empty and only the detail
    // varies.
    const auto needsYou = [](OptString detail) {
        return AgentEvent {AgentSource::codex, Kind::needsYou, std::nullopt, detail, std::nullopt};
    };
    // A type that is a string must match the known list exactly, but a missing or mistyped one
    // still counts as needing the user. The detail is the message whenever that is a string, even
    // a blank one; the title is used only when the message is missing or not a string.
    const struct
    {
        const char *name;
        QJsonObject body;
        std::optional<AgentEvent> event;
    } rows[] = {
        {"permission prompt",
            {{"hook_event_name", "Notification"}, {"notification_type", "permission_prompt"},
                {"message", "Claude needs your permission to use Bash"}, {"title", "t"}},
            needsYou(u"Claude needs your permission to use Bash"_s)},
        {"every needs-you type",
            {{"hook_event_name", "Notification"}, {"notification_type", "agent_needs_input"}},
            needsYou(std::nullopt)},
        {"idle is not needing the user",
            {{"hook_event_name", "Notification"}, {"notification_type", "idle_prompt"}}, std::nullopt},
        {"type compared exactly",
            {{"hook_event_name", "Notification"}, {"notification_type", "Permission_Prompt"}}, std::nullopt},
        {"no type", {{"hook_event_name", "Notification"}, {"title", "Waiting"}}, needsYou(u"Waiting"_s)},
        {"mistyped type", {{"hook_event_name", "Notification"}, {"notification_type", 4}, {"message", "m"}},
            needsYou(u"m"_s)},
        {"mistyped message falls back to title",
            {{"hook_event_name", "Notification"}, {"message", QJsonValue::Null}, {"title", "T"}},
            needsYou(u"T"_s)},
        {"blank message does not fall back",
            {{"hook_event_name", "Notification"}, {"message", ""}, {"title", "T"}}, needsYou(std::nullopt)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(parseObject(r.body, AgentSource::codex), r.event);
    }
    // Takes the parser's own list, so a type added there is tried here without a new row.
    for (const QString &type : needsYouNotificationTypes()) {
        const auto event = parseObject({{"hook_event_name", "Notification"}, {"notification_type", type}});
        ASSERT_TRUE(event) << type.toStdString();
        EXPECT_EQ(event->kind, Kind::needsYou);
    }
    // The loop above would also pass on an empty list; the count rules that out and makes a change
    // to the list show up here.
    EXPECT_EQ(needsYouNotificationTypes().size(), 4);
}

TEST(AgentEventParser, PermissionRequestDetails)
{
    const QJsonObject base {{"hook_event_name", "PermissionRequest"}};
    // Each call fills its own copy of the base object, so no row's members reach another.
    const auto with = [&](std::initializer_list<std::pair<QString, QJsonValue>> members) {
        QJsonObject object = base;
        for (const auto &[key, value] : members)
            object.insert(key, value);
        return object;
    };
    // The first usable source wins: the description, then the first line of the command, then the
    // tool name. An empty description is still a string, so it ends the search with no detail,
    // while a mistyped one is passed over and the command is used.
    const struct
    {
        const char *name;
        QJsonObject body;
        OptString detail;
    } rows[] = {
        {"only tool name", with({{"tool_name", "WebFetch"}}), u"Wants to use WebFetch"_s},
        {"description",
            with({{"tool_name", "Bash"},
                {"tool_input", QJsonObject {{"description", "List files"}, {"command", "ls"}}}}),
            u"List files"_s},
        {"command",
            with({{"tool_name", "Bash"}, {"tool_input", QJsonObject {{"command", "rm -rf build\nmake"}}}}),
            u"Wants to run rm -rf build"_s},
        {"command cleaned", with({{"tool_input", QJsonObject {{"command", "git   commit -m `x`"}}}}),
            u"Wants to run git commit -m x"_s},
        {"empty description gives no detail",
            with({{"tool_name", "Bash"},
                {"tool_input", QJsonObject {{"description", ""}, {"command", "ls"}}}}),
            std::nullopt},
        {"mistyped description falls to the command",
            with({{"tool_input", QJsonObject {{"description", 1}, {"command", "ls"}}}}),
            u"Wants to run ls"_s},
        {"tool input not an object", with({{"tool_name", "Edit"}, {"tool_input", "ls"}}),
            u"Wants to use Edit"_s},
        {"empty tool input", with({{"tool_name", "Edit"}, {"tool_input", QJsonObject {}}}),
            u"Wants to use Edit"_s},
        {"nothing", base, std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const auto event = parseObject(r.body);
        // A body with nothing to describe still gives an event; only its detail is empty.
        ASSERT_TRUE(event);
        EXPECT_EQ(event->kind, Kind::needsYou);
        EXPECT_EQ(event->detail, r.detail);
    }
}

TEST(AgentEventParser, IgnoredBodies)
{
    // The event name is matched by exact case and must be a string, and the body must be one valid
    // JSON object with nothing after it. The last two rows nest arrays 5000 deep, which must end
    // in no event rather than exhaust the stack.
    const QByteArray rows[] = {
        "",
        "not json",
        "[{\"hook_event_name\":\"Stop\"}]",
        "\"Stop\"",
        "{\"hook_event_name\":\"stop\"}",
        "{\"hook_event_name\":\"STOP\"}",
        "{\"hook_event_name\":\"SessionStart\"}",
        "{\"hook_event_name\":[\"Stop\"]}",
        "{\"hook_event_name\":null}",
        "{\"cwd\":\"/x\"}",
        "{\"hook_event_name\":\"Stop\"} trailing",
        "{\"hook_event_name\":\"Stop\",}",
        "{\"hook_event_name\":\"St\xff\"}",
        QByteArray(5000, '[') + QByteArray(5000, ']'),
        QByteArray("{\"a\":") + QByteArray(5000, '[') + QByteArray(5000, ']') + "}",
    };
    for (const QByteArray &body : rows) {
        // Cut to 80 bytes so that the 10000-byte rows do not flood a failure message.
        SCOPED_TRACE(body.left(80).toStdString());
        EXPECT_EQ(parse(AgentSource::claudeCode, body, kHome), std::nullopt);
    }
}

TEST(AgentEventParser, ProjectIsTheWorkingFolderName)
{
    // The project is the last path component once trailing slashes are dropped. The home folder
    // itself, the root and an empty path give none. Home is compared without its trailing slash
    // too, and by exact case, so /home/Ada is an ordinary folder here.
    const struct
    {
        QString cwd;
        QString home;
        OptString project;
    } rows[] = {
        {u"/home/ada/src/api"_s, kHome, u"api"_s},
        {u"/home/ada/src/api/"_s, kHome, u"api"_s},
        {u"/home/ada/src/api//"_s, kHome, u"api"_s},
        {u"/home/ada"_s, kHome, std::nullopt},
        {u"/home/ada/"_s, kHome, std::nullopt},
        {u"/home/ada"_s, u"/home/ada/"_s, std::nullopt},
        {u"/home/Ada"_s, kHome, u"Ada"_s},
        {u"/"_s, kHome, std::nullopt},
        {u"//"_s, kHome, std::nullopt},
        {u""_s, kHome, std::nullopt},
        {u"relative/dir"_s, kHome, u"dir"_s},
        {u"dir"_s, kHome, u"dir"_s},
        {u"/srv/Brevane test"_s, u""_s, u"Brevane test"_s},
        {u"/"_s, u"/"_s, std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.cwd.toStdString() + " in " + r.home.toStdString());
        const auto event =
            parse(AgentSource::claudeCode, json({{"hook_event_name", "Stop"}, {"cwd", r.cwd}}), r.home);
        // Having no project never drops the event in these rows; it only leaves the field empty.
        ASSERT_TRUE(event);
        EXPECT_EQ(event->project, r.project);
    }
}

TEST(AgentEventParser, SummaryTakesTheFirstMeaningfulLine)
{
    // Fenced blocks are skipped whole, leading marks are stripped, and the first line with text
    // left wins. In the third row the fence and its code go, then "## Done" becomes "Done" and
    // "more" is never reached. Marks at the start go one by one without regard to pairs, which is
    // why "*Note:* careful" keeps its second asterisk.
    const struct
    {
        const char *name;
        OptString text;
        OptString summary;
    } rows[] = {
        {"none", std::nullopt, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"fence then heading", u"```swift\nlet x = 1\n```\n## Done\nmore"_s, u"Done"_s},
        {"quote", u"> quoted words"_s, u"quoted words"_s},
        {"bullet", u"- item one"_s, u"item one"_s},
        {"repeated marks", u"### > - * deep"_s, u"deep"_s},
        {"rule lines are skipped", u"---\n***\n- - -\nReal text"_s, u"Real text"_s},
        {"bold and backticks vanish", u"**Fixed** the `parse` bug"_s, u"Fixed the parse bug"_s},
        {"single asterisks inside stay", u"a *b* c"_s, u"a *b* c"_s},
        {"runs of blanks and tabs", u"  one \t  two\t\tthree  "_s, u"one two three"_s},
        {"other spaces are kept inside", u"one\u00a0two"_s, u"one\u00a0two"_s},
        {"other spaces are trimmed", u"\u3000\u2003text\u00a0"_s, u"text"_s},
        {"unterminated fence hides the rest", u"```\ncode\n\nDone"_s, std::nullopt},
        {"fence line with a language", u"  ```python\nx\n   ```  \nAfter"_s, u"After"_s},
        {"CR line breaks", u"\r\rfirst\rsecond"_s, u"first"_s},
        {"CR LF line breaks", u"\r\n\r\nfirst\r\nsecond"_s, u"first"_s},
        {"line separator", u"\u2028first\u2029second"_s, u"first"_s},
        {"next line and form feed", u"\u0085\u000cfirst\u000bsecond"_s, u"first"_s},
        {"marks only", u"#\n>\n`\n**"_s, std::nullopt},
        {"emphasis mark at start", u"*Note:* careful"_s, u"Note:* careful"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Every expected text is far below 180, so no cut or ellipsis plays a part here.
        EXPECT_EQ(summary(r.text, 180), r.summary);
    }
}

TEST(AgentEventParser, SummaryCutsAtAWordBoundaryNearTheEnd)
{
    const QString word170(170, u'a');
    // The first 181 characters are used below: 170 letters, a blank and 10 more letters, just one
    // over the limit. The blank lies 10 from the end of the cut, so the whole last word goes.
    const QString text200 = word170 + u" "_s + QString(29, u'b');
    // A text over the limit is cut to 180, moved back to the last blank if that is near, then
    // trimmed of punctuation and blanks before the ellipsis is added. With 165 letters and "., ;:
    // " the last blank is at index 170, and trimming what precedes it leaves the 165 letters.
    // Trimming works at the front as well: three dots and 177 letters fill the cut, and the
    // letters alone remain.
    const struct
    {
        const char *name;
        QString text;
        QString summary;
    } rows[] = {
        {"exactly the limit", QString(180, u'x'), QString(180, u'x')},
        // The last blank within the first 180 is 10 characters from their end: cut there.
        {"blank near the end", word170 + u" "_s + QString(40, u'b'), word170 + u"…"_s},
        {"one long word", QString(200, u'w'), QString(180, u'w') + u"…"_s},
        // 29 characters from the blank to the end of the cut still counts as near...
        {"blank 29 from the end", QString(151, u'a') + u" "_s + QString(60, u'b'),
            QString(151, u'a') + u"…"_s},
        // ...30 does not: the word is cut instead.
        {"blank 30 from the end", QString(150, u'a') + u" "_s + QString(60, u'b'),
            QString(150, u'a') + u" "_s + QString(29, u'b') + u"…"_s},
        {"punctuation before the ellipsis", QString(165, u'a') + u"., ;: "_s + QString(40, u'b'),
            QString(165, u'a') + u"…"_s},
        {"punctuation at the cut", QString(179, u'a') + u".."_s + QString(5, u'b'),
            QString(179, u'a') + u"…"_s},
        {"leading punctuation trimmed too", u"..."_s + QString(200, u'c'), QString(177, u'c') + u"…"_s},
        {"text of 181", text200.left(181), text200.left(170) + u"…"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const OptString cut = summary(r.text, 180);
        ASSERT_TRUE(cut);
        EXPECT_EQ(*cut, r.summary);
        // The ellipsis comes on top of the limit, hence 181.
        EXPECT_LE(Graphemes::count(*cut), 181);
    }
}

// The limit counts what a person sees: a cut never splits an emoji, a flag or a letter from its mark.
TEST(AgentEventParser, SummaryCountsGraphemes)
{
    const QString flag = u"\U0001F1EB\U0001F1F7"_s;
    const QString accented = u"e\u0301"_s;
    // These 180 flags take 720 UTF-16 units, yet count as exactly the limit and stay whole.
    EXPECT_EQ(summary(flag.repeated(180), 180), flag.repeated(180));
    EXPECT_EQ(summary(flag.repeated(181), 180), flag.repeated(180) + u"…"_s);
    EXPECT_EQ(summary(accented.repeated(200), 180), accented.repeated(180) + u"…"_s);
    // A blank carrying a combining mark is not a blank to cut at.
    const QString text = QString(170, u'a') + u" \u0301"_s + QString(40, u'b');
    // The cut keeps 170 letters, the marked blank and 9 more letters, which is 180 graphemes. The
    // blank with its mark takes two UTF-16 units, so left() needs 181.
    EXPECT_EQ(summary(text, 180), text.left(171 + 9 + 1) + u"…"_s);
}

TEST(AgentEventParser, SummaryOfAHugeReplyIsLinear)
{
    // One line of marks and one of blanks would be quadratic if each mark were removed by copying.
    const QString marks = QString(60000, u'#') + u"\n"_s + QString(60000, u' ') + u"\n"_s
        + u"**"_s.repeated(30000) + u"\nend"_s;
    // The first three lines reduce to nothing, so the summary has to get past all of them to reach
    // the last.
    EXPECT_EQ(summary(marks, 180), u"end"_s);
    EXPECT_EQ(summary(u"`"_s.repeated(65536), 180), std::nullopt);
}

TEST(AgentEventParser, DetailIsTheSummaryOfTheReply)
{
    // After the fence and the heading mark, the line has 100 letters, a blank and 100 more. The
    // blank is 80 from the end of the cut, too far back to cut at, so the second word is split
    // after 79 letters. This also pins the limit of 180 that parse() itself applies.
    const QString reply = u"```\nx\n```\n\n## "_s + QString(100, u'a') + u" "_s + QString(100, u'b');
    const auto event = parseObject({{"hook_event_name", "Stop"}, {"last_assistant_message", reply}});
    ASSERT_TRUE(event);
    EXPECT_EQ(event->detail, QString(100, u'a') + u" "_s + QString(79, u'b') + u"…"_s);
}

TEST(AgentEventParser, OversizeIsABareFinishedEvent)
{
    // Only the source is handed over, so the event can carry nothing taken from a body. The extra
    // parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(oversize(AgentSource::codex),
        (AgentEvent {AgentSource::codex, Kind::finished, std::nullopt, std::nullopt, std::nullopt}));
}

} // namespace
} // namespace brevane::AgentEventParser

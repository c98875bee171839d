/*
 * Covers the step from a request body to something the app can show. cardPost() turns JSON into an
 * ActivityItem under the id it is given, or returns no card and an error reply. agentPost() turns
 * a coding agent's hook event into an AgentEvent, or into a text saying why there is none; for a
 * body too large to read, oversizeAgentPost() works from the source alone. The HTTP reply comes
 * back along with the result, and the tests of accepted cards go through card(), which checks that
 * reply first.
 */
#include "core/api/agent_event_parser.h"
#include "core/api/post_server_routes.h"
#include "core/base/graphemes.h"

#include <gtest/gtest.h>

namespace brevane::PostServerRoutes {
namespace {

using namespace Qt::StringLiterals;

const QUuid kID = QUuid::fromString(u"{6f1c0a4e-2b0d-4c1f-9a57-3a1f0c2d9e11}"_s);
const QString kHome = u"/home/ada"_s;

ActivityItem card(const QByteArray &json)
{
    const CardPost post = cardPost(json, kID);
    // EXPECT, since ASSERT needs a function returning void. If the post is refused, the failure is
    // recorded with its JSON and a default item is returned, so the caller's checks go on without
    // reading an empty optional.
    EXPECT_EQ(post.reply, PostServerReply::cardPosted()) << json.constData();
    return post.card.value_or(ActivityItem {});
}

TEST(PostServerRoutes, AMinimalCardPost)
{
    ActivityItem expected;
    expected.id = kID;
    expected.title = u"Build done"_s;
    // A post with no symbol gets this one. A symbol that is sent but blank or reserved becomes
    // terminal.fill instead, as CardFieldRules shows.
    expected.symbol = u"bell.fill"_s;
    // The default when no duration is sent. A sent one is held between 2 and 300: -5 becomes 2,
    // 1000 becomes 300 and 12.5 stays.
    expected.duration = 6;
    expected.holdPolicy = HoldPolicy::lowPriority;
    expected.origin = CardOrigin::automation;
    expected.emphasisTint = CardFlash::red;
    EXPECT_EQ(card(R"({"title":"Build done"})"), expected);
}

TEST(PostServerRoutes, EveryFieldThroughTheAuthenticatedDoor)
{
    const ActivityItem full =
        card(R"({"title":"Deploy","message":"  ","body":"from the body","symbol":" gear ",
        "duration":12.5,"persistent":true,"replyHandle":"+15550100","openURL":" shortcuts://run ",
        "priority":"  URGENT ","unknown":[1,2]})");
    EXPECT_EQ(full.title, u"Deploy"_s);
    // A message of blanks counts as absent, so the body takes its place. A message with visible
    // text wins and, unlike symbol and openURL, keeps its outer blanks: " hi " stays " hi ".
    EXPECT_EQ(full.message, u"from the body"_s);
    EXPECT_EQ(full.symbol, u"gear"_s);
    EXPECT_EQ(full.duration, 12.5);
    EXPECT_TRUE(full.persistent);
    EXPECT_EQ(full.replyHandle, u"+15550100"_s);
    EXPECT_EQ(full.openURL, u"shortcuts://run"_s);
    // "  URGENT " is matched after trimming and without regard to case. It sets both the hold
    // policy and the flash; "normal" gives the same policy as no priority at all, and no flash.
    EXPECT_EQ(full.holdPolicy, HoldPolicy::urgentAutomation);
    EXPECT_EQ(full.flashStyle, CardFlash::orange);
    EXPECT_EQ(full.origin, CardOrigin::automation);
    EXPECT_FALSE(full.emphasized);
    EXPECT_EQ(full.sound, std::nullopt);
    for (const auto &field :
        {full.groupChatGUID, full.openLabel, full.copyText, full.viaLabel, full.imagePath})
        EXPECT_EQ(field, std::nullopt);
    EXPECT_EQ(full.messageRowID, std::nullopt);
    EXPECT_EQ(full.emailRef, std::nullopt);
    EXPECT_TRUE(full.timerActions.isEmpty());
}

TEST(PostServerRoutes, CardFieldRules)
{
    // Both lengths lie past their limits of 300 and 4000. Lambdas in the table hold these strings
    // by reference, so the strings must be declared before it and outlive it.
    const QString longTitle = QString(500, u'T');
    const QString longMessage = QString(4100, u'm');
    const struct
    {
        const char *name;
        QByteArray json;
        std::function<void(const ActivityItem &)> check;
    } rows[] = {
        {"a negative duration gets the shortest", R"({"title":"t","duration":-5})",
            [](const ActivityItem &c) { EXPECT_EQ(c.duration, 2); }},
        {"a long duration gets the longest", R"({"title":"t","duration":1000})",
            [](const ActivityItem &c) { EXPECT_EQ(c.duration, 300); }},
        {"a reserved symbol passes for nothing", R"({"title":"t","symbol":"key.fill"})",
            [](const ActivityItem &c) { EXPECT_EQ(c.symbol, u"terminal.fill"_s); }},
        {"a blank symbol", R"({"title":"t","symbol":"  "})",
            [](const ActivityItem &c) { EXPECT_EQ(c.symbol, u"terminal.fill"_s); }},
        {"a normal priority", R"({"title":"t","priority":"normal"})",
            [](const ActivityItem &c) {
                EXPECT_EQ(c.holdPolicy, HoldPolicy::lowPriority);
                EXPECT_EQ(c.flashStyle, std::nullopt);
            }},
        {"a link to a program is dropped", R"({"title":"t","openURL":"javascript:alert"})",
            [](const ActivityItem &c) { EXPECT_EQ(c.openURL, std::nullopt); }},
        {"the message wins over the body", R"({"title":"t","message":" hi ","body":"b"})",
            [](const ActivityItem &c) { EXPECT_EQ(c.message, u" hi "_s); }},
        {"blank message and body", R"({"title":"t","message":"","body":" \n"})",
            [](const ActivityItem &c) { EXPECT_EQ(c.message, std::nullopt); }},
        {"a long title is cut to 300 characters", "{\"title\":\"" + longTitle.toUtf8() + "\"}",
            [&](const ActivityItem &c) { EXPECT_EQ(c.title, longTitle.left(300)); }},
        {"a long message is cut to 4000 characters",
            "{\"title\":\"t\",\"message\":\"" + longMessage.toUtf8() + "\"}",
            [&](const ActivityItem &c) { EXPECT_EQ(c.message, longMessage.left(4000)); }},
        // Characters are what a person sees: a flag is one, however many code units it takes.
        {"the cut never splits a character",
            "{\"title\":\"" + QString(299, u'a').toUtf8() + QByteArray("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa")
                + "zz\"}",
            [&](const ActivityItem &c) {
                // The post holds 302 characters: 299 letters, the flag and two more letters. The
                // flag is the 300th and takes four UTF-16 units, so the kept title is 303 units
                // long. Cutting at 300 units would leave half a surrogate pair.
                EXPECT_EQ(c.title, QString(299, u'a') + u"\U0001F1E9\U0001F1EA"_s);
                EXPECT_EQ(Graphemes::count(c.title), 300);
            }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        r.check(card(r.json));
    }
}

TEST(PostServerRoutes, BodiesThatAreNoCardPayload)
{
    // A value of the wrong JSON type refuses the whole post, even in an optional field such as
    // duration. A value of the right type but out of range is corrected instead, as CardFieldRules
    // shows.
    for (const QByteArray &json : {
             QByteArray(),
             QByteArray("not json"),
             QByteArray(R"(["title"])"),
             QByteArray(R"({"message":"no title"})"),
             QByteArray(R"({"title":null})"),
             QByteArray(R"({"title":7})"),
             QByteArray(R"({"title":"t","duration":"5"})"),
             QByteArray(R"({"title":"t","persistent":1})"),
             QByteArray(R"({"title":"t","priority":true})"),
         }) {
        SCOPED_TRACE(json.constData());
        EXPECT_EQ(cardPost(json, kID), (CardPost {std::nullopt, PostServerReply::cardPayloadInvalid()}));
    }
}

TEST(PostServerRoutes, AgentBodies)
{
    // "api" is the last part of the cwd /home/ada/api; the other two texts are
    // last_assistant_message and session_id, unchanged.
    const AgentEvent stop {
        AgentSource::codex, AgentEvent::Kind::finished, u"api"_s, u"All tests pass."_s, u"s-1"_s};
    const struct
    {
        const char *name;
        AgentSource source;
        QByteArray body;
        // In order: the event, the text saying why there is none, and the reply. A row has either
        // an event or a text, not both. The presence of the agent_id key marks a subagent, so even
        // null counts, and event names are case-sensitive, so "stop" is unknown. The byte counts
        // are of the raw body, 28 for the array.
        AgentPost post;
    } rows[] = {
        {"a stop event", AgentSource::codex,
            R"({"hook_event_name":"Stop","cwd":"/home/ada/api","session_id":"s-1",
                "last_assistant_message":"All tests pass."})",
            {stop, std::nullopt, PostServerReply::agentAccepted()}},
        {"an array", AgentSource::codex, R"([{"hook_event_name":"Stop"}])",
            {std::nullopt, u"codex sent 28 bytes that are not a JSON object"_s,
                PostServerReply::agentBodyNotObject()}},
        {"not JSON", AgentSource::claudeCode, "Stop",
            {std::nullopt, u"claude-code sent 4 bytes that are not a JSON object"_s,
                PostServerReply::agentBodyNotObject()}},
        {"nothing", AgentSource::claudeCode, "",
            {std::nullopt, u"claude-code sent 0 bytes that are not a JSON object"_s,
                PostServerReply::agentBodyNotObject()}},
        {"a subagent's stop", AgentSource::claudeCode, R"({"hook_event_name":"Stop","agent_id":null})",
            {std::nullopt, u"claude-code Stop from a subagent ignored"_s, PostServerReply::agentIgnored()}},
        {"an idle notification", AgentSource::claudeCode,
            R"({"hook_event_name":"Notification","notification_type":"idle_prompt"})",
            {std::nullopt, u"claude-code Notification (idle_prompt) ignored"_s,
                PostServerReply::agentIgnored()}},
        {"no event name", AgentSource::codex, R"({"hook_event_name":5,"notification_type":"x","agent_id":1})",
            {std::nullopt, u"codex no event name (x) from a subagent ignored"_s,
                PostServerReply::agentIgnored()}},
        {"an unknown event", AgentSource::codex, R"({"hook_event_name":"stop"})",
            {std::nullopt, u"codex stop ignored"_s, PostServerReply::agentIgnored()}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(agentPost(r.source, r.body, kHome), r.post);
    }
}

TEST(PostServerRoutes, AnOversizeAgentBodyStillReportsAFinishedRun)
{
    // With no body to parse, the event carries just its source and kind.
    EXPECT_EQ(oversizeAgentPost(AgentSource::codex),
        (AgentPost {AgentEvent {AgentSource::codex, AgentEvent::Kind::finished}, std::nullopt,
            PostServerReply::agentOversize()}));
    EXPECT_EQ(oversizeAgentPost(AgentSource::claudeCode).event,
        AgentEventParser::oversize(AgentSource::claudeCode));
}

} // namespace
} // namespace brevane::PostServerRoutes

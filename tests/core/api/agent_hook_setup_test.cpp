/*
 * Pins the shell command an agent's hook runs, the settings snippet that carries it and the sample
 * event. The first test fixes the command as literal text. The snippet tests build on command()
 * and jsonQuoted(), once comparing lines and once parsing the result as JSON to get the command
 * back. The last test puts sampleEvent() through AgentEventParser, so sample and parser have to
 * change together.
 */
#include "core/api/agent_event.h"
#include "core/api/agent_event_parser.h"
#include "core/api/agent_hook_setup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace brevane::AgentHookSetup {
namespace {

using namespace Qt::StringLiterals;

// Redirections apply left to right. The group's 4<&0 first keeps the hook's own input as
// descriptor 4. On curl, 3<&0 moves the piped header to descriptor 3, where -H @/dev/fd/3 reads
// it; <&4 then puts the event back on standard input for --data-binary @-, and 4<&- closes the
// spare copy. Swapping the first two would lose the header. The final exit 0 reports success even
// when the post fails or times out.
const QString kTail = u" 3<&0 <&4 4<&-; } >/dev/null 2>&1 4<&0' >/dev/null 2>&1; exit 0"_s;

TEST(AgentHookSetup, CommandPostsToTheAgentsRoute)
{
    const QString claude = command(AgentSource::claudeCode);
    const QString codex = command(AgentSource::codex);
    EXPECT_TRUE(claude.endsWith(u" --data-binary @- http://127.0.0.1:17893/agent/claude-code"_s + kTail));
    EXPECT_TRUE(codex.endsWith(u" --data-binary @- http://127.0.0.1:17893/agent/codex"_s + kTail));
    // Both share everything before the body and address.
    const qsizetype headLength = claude.indexOf(u" --data-binary"_s);
    EXPECT_EQ(claude.left(headLength), codex.left(codex.indexOf(u" --data-binary"_s)));
    const QString head = claude.left(headLength);
    for (const QString &part : {
             u"secret-tool lookup service com.brevane.app account local-api-token"_s,
             u"printf \"Authorization: Bearer %s\\n\" \"$t\""_s,
             u"curl --noproxy \"*\" -s -m 2 -H \"Content-Type: application/json\" -H @/dev/fd/3"_s,
             u"-H \"X-Brevane-Host: $WINDOWID\""_s,
         })
        EXPECT_TRUE(head.contains(part)) << part.toStdString();
    // The whole pipeline is the one single-quoted argument of a shell that timeout bounds.
    EXPECT_TRUE(claude.startsWith(u"timeout 2 /bin/sh -c '{ secret-tool "_s)) << claude.toStdString();
    // These two open and close the sh -c argument; a third inside the script would end that
    // argument early.
    EXPECT_EQ(claude.count(u'\''), 2);
    // The token is read when the hook runs, never put into curl's argument list.
    EXPECT_FALSE(claude.contains(u"Bearer $("_s));
    EXPECT_FALSE(claude.contains(u"security"_s));
    EXPECT_EQ(port, 17893);
}

// Quotes, backslashes, newlines and tabs are escaped; slashes, apostrophes, dollar signs and
// accented letters pass through. So say "hi" grows from 8 to 12 characters: two backslashes and
// the two outer quotes.
TEST(AgentHookSetup, JsonQuotedEscapesOnlyWhatJsonNeeds)
{
    const struct
    {
        QString in;
        QString out;
    } rows[] = {
        {u""_s, u"\"\""_s},
        {u"a/b"_s, u"\"a/b\""_s},
        {u"say \"hi\""_s, u"\"say \\\"hi\\\"\""_s},
        {u"back\\slash"_s, u"\"back\\\\slash\""_s},
        {u"line\nbreak\ttab"_s, u"\"line\\nbreak\\ttab\""_s},
        {u"caf\u00e9 '*' $x"_s, u"\"caf\u00e9 '*' $x\""_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.in.toStdString());
        EXPECT_EQ(jsonQuoted(r.in), r.out);
        // Whatever it escapes, a JSON reader gets the text back.
        const QJsonDocument back = QJsonDocument::fromJson(("[" + r.out + "]").toUtf8());
        // The brackets made the text a one-element array, because QJsonDocument does not take a
        // bare string as a document.
        EXPECT_EQ(back.array().at(0).toString(), r.in);
    }
}

TEST(AgentHookSetup, SnippetLines)
{
    // The expected hook is built with command() and jsonQuoted() themselves, so this test checks
    // only the layout around them; their text is pinned by the tests above.
    const QString hookClaude = u"{ \"type\": \"command\", \"command\": "_s
        + jsonQuoted(command(AgentSource::claudeCode)) + u", \"async\": true }"_s;
    const QString hookCodex = u"{ \"type\": \"command\", \"command\": "_s
        + jsonQuoted(command(AgentSource::codex)) + u", \"async\": true }"_s;
    const QStringList claude = {
        u"{"_s,
        u"  \"hooks\": {"_s,
        u"    \"Stop\": ["_s,
        u"      { \"hooks\": ["_s,
        u"        "_s + hookClaude,
        u"      ] }"_s,
        u"    ],"_s,
        u"    \"Notification\": ["_s,
        u"      { \"matcher\": \"permission_prompt|elicitation_dialog|elicitation_url_dialog\", \"hooks\": ["_s,
        u"        "_s + hookClaude,
        u"      ] }"_s,
        u"    ]"_s,
        u"  }"_s,
        u"}"_s,
    };
    QStringList codex = claude;
    // Indexes count from the opening brace: 4 and 9 are the hook lines, 7 the event name, 8 the
    // group's opening line. A line added to the list above shifts them.
    codex[4] = codex[9] = u"        "_s + hookCodex;
    codex[7] = u"    \"PermissionRequest\": ["_s;
    codex[8] = u"      { \"hooks\": ["_s;
    EXPECT_EQ(snippet(AgentSource::claudeCode), claude.join(u'\n'));
    EXPECT_EQ(snippet(AgentSource::codex), codex.join(u'\n'));
    // The command's quotes are escaped, its slashes are not.
    EXPECT_TRUE(hookClaude.contains(u"\\\"X-Brevane-Host: $WINDOWID\\\""_s));
    EXPECT_TRUE(hookClaude.contains(u"http://127.0.0.1:17893/agent/claude-code"_s));
}

// What the user pastes must be valid JSON that gives the agent the command back unchanged.
TEST(AgentHookSetup, SnippetIsJsonHoldingTheCommand)
{
    for (AgentSource source : kAllAgentSources) {
        SCOPED_TRACE(rawValue(source).toStdString());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(snippet(source).toUtf8(), &error);
        // Stops the test here, since an unparsed document would only yield empty objects and
        // misleading failures below.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonObject hooks = document.object().value(u"hooks").toObject();
        const QString needsYouKey =
            source == AgentSource::claudeCode ? u"Notification"_s : u"PermissionRequest"_s;
        // keys() comes back sorted, not in written order, so Stop is last here although the
        // snippet writes it first.
        EXPECT_EQ(hooks.keys(), (QStringList {needsYouKey, u"Stop"_s}));
        for (const QString &key : hooks.keys()) {
            const QJsonObject group = hooks.value(key).toArray().at(0).toObject();
            const QJsonObject hook = group.value(u"hooks").toArray().at(0).toObject();
            EXPECT_EQ(hook.value(u"type").toString(), u"command"_s);
            EXPECT_EQ(hook.value(u"command").toString(), command(source));
            EXPECT_EQ(hook.value(u"async"), QJsonValue(true));
            const bool matched = key == u"Notification";
            EXPECT_EQ(group.contains(u"matcher"), matched);
            if (matched) {
                // Ties the constant to the matcher that SnippetLines spells out.
                EXPECT_EQ(group.value(u"matcher").toString(), claudeNeedsYouMatcher);
            }
        }
    }
}

TEST(AgentHookSetup, SampleEventParsesAsTheTestSession)
{
    for (AgentSource source : kAllAgentSources) {
        SCOPED_TRACE(rawValue(source).toStdString());
        const QByteArray sample = sampleEvent(source);
        EXPECT_FALSE(sample.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(sample).object();
        EXPECT_EQ(object.size(), 5);
        EXPECT_EQ(object.value(u"stop_hook_active"), QJsonValue(false));
        const auto event = AgentEventParser::parse(source, sample, u"/home/ada"_s);
        // For codex this ends "Real ones show Codex's last reply here."
        const QString detail = u"This is how a finished session looks. Real ones show "_s
            + displayName(source) + u"'s last reply here."_s;
        EXPECT_EQ(event,
            (AgentEvent {source, AgentEvent::Kind::finished, u"Brevane test"_s, detail,
                AgentEvent::testSessionID.toString()}));
    }
}

} // namespace
} // namespace brevane::AgentHookSetup

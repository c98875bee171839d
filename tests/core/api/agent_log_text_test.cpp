/*
 * Pins the exact wording of the log lines for agent events and for the post server, and the rule
 * that turns a host text into a window number. The log functions are called with plain values and
 * their text compared whole, so any change of wording has to be made here too. The window test
 * runs a table in which every refused text gives nullopt.
 */
#include "core/api/agent_host.h"
#include "core/api/agent_log_text.h"
#include "core/api/post_server_log_text.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Kind = AgentEvent::Kind;

TEST(AgentLogText, TheShellsLines)
{
    // The third field, "web", appears in none of the expected lines: they name the event by source
    // and kind only.
    const AgentEvent needs {AgentSource::claudeCode, Kind::needsYou, u"web"_s};
    const AgentEvent done {AgentSource::codex, Kind::finished};
    EXPECT_EQ(AgentLogText::keptOffScreen(needs, u"org.gnome.Terminal"_s),
        u"claude-code needsYou kept off screen, org.gnome.Terminal is in front"_s);
    EXPECT_EQ(
        AgentLogText::shownOrHeld(needs, TriageMode::vipOnly), u"claude-code needsYou held by vipOnly"_s);
    // A held event names the mode that held it; a shown one, as below, does not name its mode.
    EXPECT_EQ(AgentLogText::shownOrHeld(needs, TriageMode::silent), u"claude-code needsYou held by silent"_s);
    EXPECT_EQ(AgentLogText::shownOrHeld(done, TriageMode::triage), u"codex finished shown"_s);
    EXPECT_EQ(AgentLogText::shownOrHeld(done, TriageMode::everything), u"codex finished shown"_s);
    EXPECT_EQ(
        AgentLogText::refused(AgentSource::codex, u"wrong token"_s), u"codex event refused, wrong token"_s);
}

// The flag only adds "; retrying" at the end. A failed start puts the reason after a colon, a
// later failure puts it in brackets.
TEST(PostServerLogText, ListenerLines)
{
    EXPECT_EQ(PostServerLogText::failedToStart(u"Address in use"_s, true),
        u"Brevane post server failed to start: Address in use; retrying"_s);
    EXPECT_EQ(PostServerLogText::failedToStart(u"Address in use"_s, false),
        u"Brevane post server failed to start: Address in use"_s);
    EXPECT_EQ(PostServerLogText::failed(u"Too many open files"_s, true),
        u"Brevane post server failed (Too many open files); retrying"_s);
    EXPECT_EQ(PostServerLogText::failed(u"x"_s, false), u"Brevane post server failed (x)"_s);
    EXPECT_EQ(PostServerLogText::listening(17893), u"Brevane post server listening on 127.0.0.1:17893"_s);
}

// Accepted are ASCII digits alone whose value lies from 1 to 4294967295, the largest quint32;
// 4294967296 is refused rather than wrapped to 0. Leading zeros do no harm, but a sign, a blank or
// a hex prefix does.
TEST(AgentHost, OnlyADecimalWindowNumberNamesAWindow)
{
    const struct
    {
        std::optional<QString> host;
        std::optional<quint32> window;
    } rows[] = {
        {u"4194317"_s, 4194317},
        {u"1"_s, 1},
        {u"4294967295"_s, 4294967295u},
        {u"0004194317"_s, 4194317},
        {u"4294967296"_s, std::nullopt},
        {u"99999999999"_s, std::nullopt},
        {u"0"_s, std::nullopt},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
        {u"+5"_s, std::nullopt},
        {u"-5"_s, std::nullopt},
        {u" 5"_s, std::nullopt},
        {u"0x400001"_s, std::nullopt},
        {u"org.gnome.Terminal"_s, std::nullopt},
        // Digits of other scripts are not what a terminal writes.
        {u"\u0664\u0662"_s, std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.host.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(AgentHost::windowID(r.host), r.window);
    }
}

} // namespace
} // namespace brevane

/*
 * Checks the path from an agent event to the card shown for it: the wording, symbol and duration
 * an event gives, the triage modes that let it through, whether the agent's own application in
 * front keeps it off, and the finished card. Each test stands alone, with no fixture; the first
 * three walk a table or list, and the last two build cards and compare them.
 */
#include "core/api/agent_card.h"
#include "core/api/agent_event.h"
#include "core/api/agent_presence.h"
#include "core/base/graphemes.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Kind = AgentEvent::Kind;
using OptString = std::optional<QString>;

TEST(AgentEvent, TitleSymbolAndDuration)
{
    const struct
    {
        // Filled in the order source, kind, project, detail, session; members left out stay empty.
        // The third row also sets detail and session, yet its title gains only the project.
        AgentEvent event;
        const char16_t *title;
        const char16_t *symbol;
        double duration;
    } rows[] = {
        {{AgentSource::claudeCode, Kind::needsYou}, u"Claude Code needs you", u"hand.raised.fill", 15},
        {{AgentSource::claudeCode, Kind::needsYou, u"web"_s}, u"Claude Code needs you in web",
            u"hand.raised.fill", 15},
        {{AgentSource::codex, Kind::finished, u"api"_s, u"detail"_s, u"s"_s}, u"Codex finished in api",
            u"checkmark.circle.fill", 8},
        {{AgentSource::codex, Kind::finished}, u"Codex finished", u"checkmark.circle.fill", 8},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.title).toStdString());
        EXPECT_EQ(r.event.title(), QString::fromUtf16(r.title));
        EXPECT_EQ(r.event.symbol(), QString::fromUtf16(r.symbol));
        EXPECT_EQ(r.event.duration(), r.duration);
    }
}

TEST(AgentEvent, ShownInTheModesThatLetUrgentAutomationThrough)
{
    for (TriageMode mode : kAllTriageModes) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        EXPECT_EQ(AgentEvent::isShown(mode), mode == TriageMode::everything || mode == TriageMode::triage);
        // Ties the event rule to the shared one, while the line above names the modes outright, so
        // changing either rule alone fails here.
        EXPECT_EQ(AgentEvent::isShown(mode), allowsUrgentAutomation(mode));
    }
}

TEST(AgentPresence, OnlyTheAgentsOwnApplicationInFrontKeepsTheCardOff)
{
    const struct
    {
        // Only an exact, case-sensitive match of two known, non-empty identifiers hides the card;
        // two empty ones are equal and still show it.
        OptString host, frontmost;
        bool show;
    } rows[] = {
        {u"com.example.Term"_s, u"com.example.Term"_s, false},
        {u"com.example.Term"_s, u"com.example.term"_s, true},
        {u"com.example.Term"_s, u"org.other.Editor"_s, true},
        // The front application cannot be known (or there is none): shown.
        {u"com.example.Term"_s, std::nullopt, true},
        {u""_s, u""_s, true},
        {u""_s, u"com.example.Term"_s, true},
        {std::nullopt, u"com.example.Term"_s, true},
        {std::nullopt, std::nullopt, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.host.value_or(u"<none>"_s).toStdString() + " / "
            + r.frontmost.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(AgentPresence::shouldShow(r.host, r.frontmost), r.show);
    }
}

TEST(AgentCard, BuiltFromTheEvent)
{
    const QUuid id = QUuid::fromString(u"6f1c0a52-3b1e-4a9e-9a57-0d3c2f1e4b11");
    const AgentEvent event {AgentSource::codex, Kind::finished, u"api"_s, u"Tests pass"_s, u"s-1"_s};
    ActivityItem expected;
    expected.id = id;
    expected.title = u"Codex finished in api"_s;
    expected.message = u"Tests pass"_s;
    expected.symbol = u"checkmark.circle.fill"_s;
    expected.duration = 8;
    expected.holdPolicy = HoldPolicy::urgentAutomation;
    expected.origin = CardOrigin::automation;
    expected.emphasisTint = CardFlash::red;
    expected.sound = CardSound::agentDone;
    EXPECT_EQ(agentCard(event, id), expected);

    const AgentEvent asks {AgentSource::claudeCode, Kind::needsYou};
    // Copying the first card pins its hold policy, origin and tint as the same for both kinds and
    // both agents.
    ActivityItem needsYou = expected;
    needsYou.title = u"Claude Code needs you"_s;
    needsYou.message = std::nullopt;
    needsYou.symbol = u"hand.raised.fill"_s;
    needsYou.duration = 15;
    needsYou.sound = CardSound::agentNeedsYou;
    EXPECT_EQ(agentCard(asks, id), needsYou);
}

TEST(AgentCard, LongTextsAreCutWithoutAnEllipsis)
{
    // One flag is two code points and four UTF-16 units but a single grapheme, so a cut counted in
    // units would keep too few.
    const QString flag = u"\U0001F1EB\U0001F1F7"_s;
    const AgentEvent event {AgentSource::codex, Kind::needsYou, flag.repeated(400), flag.repeated(5000)};
    const ActivityItem card = agentCard(event, QUuid::createUuid());
    // The prefix is 19 graphemes, which leaves room for 281 whole flags.
    EXPECT_EQ(Graphemes::count(card.title), 300);
    EXPECT_TRUE(card.title.startsWith(u"Codex needs you in "_s));
    EXPECT_TRUE(card.title.endsWith(flag));
    ASSERT_TRUE(card.message);
    EXPECT_EQ(*card.message, flag.repeated(4000));

    // Exactly 4000 is still within the limit, so the text stays whole.
    const AgentEvent exact {AgentSource::codex, Kind::finished, std::nullopt, QString(4000, u'x')};
    EXPECT_EQ(agentCard(exact, QUuid::createUuid()).message, QString(4000, u'x'));
}

} // namespace
} // namespace brevane

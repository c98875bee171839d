/*
 * Checks how an incoming text is classified and whether the result is presented. classify() looks
 * for a VIP through the sender's handle, then for a one-time code, then for urgent wording, and
 * yields one MessageClassification. shouldPresent() weighs that against a RoutingContext, which
 * pairs a triage mode with a switch for codes. The functions take everything they need as
 * arguments, so the order of calls does not matter.
 */
#include "core/cards/message_router.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The punctuation is deliberate input: the handle must match +14155550123 although the two are
// written differently.
const VIPEntry kAnna {QStringLiteral("Anna"), QStringLiteral("+1 (415) 555-0123"), false};
const VIPEntry kMe {QStringLiteral("Me"), QStringLiteral("me@example.com"), true};

TEST(MessageRouter, MatchedVIPTakesTheFirstMatchInListOrder)
{
    // The same number as kAnna without its country code. Both entries match the sender, so only
    // list order decides, and swapping them swaps the result.
    const VIPEntry annaWork {QStringLiteral("Anna (work)"), QStringLiteral("4155550123"), false};
    const QString sender = QStringLiteral("+14155550123");

    EXPECT_EQ(MessageRouter::matchedVIP(sender, {kAnna, annaWork}), kAnna);
    EXPECT_EQ(MessageRouter::matchedVIP(sender, {annaWork, kAnna}), annaWork);
    EXPECT_EQ(MessageRouter::matchedVIP(sender, {kMe}), std::nullopt);
    EXPECT_EQ(MessageRouter::matchedVIP(sender, {}), std::nullopt);
}

TEST(MessageRouter, Classify)
{
    using C = MessageClassification;
    const QList<VIPEntry> vips = {kAnna, kMe};
    const QString stranger = QStringLiteral("+447700900123");
    struct Row
    {
        const char *name;
        QString text;
        QString handle;
        bool isFromMe;
        QList<VIPEntry> vips;
        MessageClassification expected;
    };
    // The rows pin the order of the tests. A VIP match wins even over a code in the text. The
    // user's own texts are otherwise ignored, whatever they say. For strangers a code beats
    // urgency, so "URGENT: your code is 483920" gives the code. With an empty list, Anna's number
    // is a stranger's and "verify 4839" yields 4839.
    const Row rows[] = {
        {"vip", u"lunch?"_s, u"+14155550123"_s, false, vips, C::vip(u"Anna"_s)},
        {"vip text holding a code", u"Your verification code is 123456"_s, u"+14155550123"_s, false, vips,
            C::vip(u"Anna"_s)},
        {"vip text reading urgent", u"URGENT call me"_s, u"+14155550123"_s, false, vips, C::vip(u"Anna"_s)},
        {"own text to own entry", u"note to self"_s, u"ME@example.com"_s, true, vips, C::vip(u"Me"_s)},
        {"own text to another vip", u"lunch?"_s, u"+14155550123"_s, true, vips, C::ignored()},
        {"own text to non-vip holding a code", u"code 123456"_s, stranger, true, vips, C::ignored()},
        {"own text to non-vip reading urgent", u"urgent"_s, stranger, true, vips, C::ignored()},
        {"code", u"Your code is 483920"_s, stranger, false, vips, C::otp(u"483920"_s)},
        {"code before urgency", u"URGENT: your code is 483920"_s, stranger, false, vips, C::otp(u"483920"_s)},
        {"urgent", u"please call, it's important"_s, stranger, false, vips, C::urgent()},
        {"plain", u"see you at 7"_s, stranger, false, vips, C::ignored()},
        {"empty vip list", u"verify 4839"_s, u"+14155550123"_s, false, {}, C::otp(u"4839"_s)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(MessageRouter::classify(r.text, r.handle, r.isFromMe, r.vips), r.expected);
    }
}

TEST(MessageRouter, ShouldPresentPerModeAndSetting)
{
    const MessageClassification vip = MessageClassification::vip(u"Anna"_s);
    const MessageClassification otp = MessageClassification::otp(u"123456"_s);
    const MessageClassification urgent = MessageClassification::urgent();
    const MessageClassification ignored = MessageClassification::ignored();
    struct Row
    {
        TriageMode mode;
        // What the mode alone permits; for codes the user's switch must be on as well.
        bool vip, otpOn, urgent;
    };
    // Urgent texts are presented in triage mode only, and silent mode holds back codes even when
    // their switch is on.
    const Row rows[] = {
        {TriageMode::everything, true, true, false},
        {TriageMode::triage, true, true, true},
        {TriageMode::vipOnly, true, true, false},
        {TriageMode::silent, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(rawValue(r.mode).toStdString());
        // Running both settings also shows that the switch for codes leaves VIP and urgent texts
        // alone.
        for (bool otpEnabled : {true, false}) {
            const RoutingContext context(r.mode, otpEnabled);
            EXPECT_EQ(MessageRouter::shouldPresent(vip, context), r.vip);
            EXPECT_EQ(MessageRouter::shouldPresent(otp, context), r.otpOn && otpEnabled);
            EXPECT_EQ(MessageRouter::shouldPresent(urgent, context), r.urgent);
            EXPECT_FALSE(MessageRouter::shouldPresent(ignored, context));
        }
    }
}

TEST(RoutingContext, FocusModeMapsToTriageOrEverything)
{
    // The first argument selects the mode and the second is passed through as the switch for
    // codes.
    EXPECT_EQ(RoutingContext::fromFocusMode(true, false), RoutingContext(TriageMode::triage, false));
    EXPECT_EQ(RoutingContext::fromFocusMode(false, true), RoutingContext(TriageMode::everything, true));
    // The way back loses detail: vipOnly and silent also report focus mode, so rebuilding a
    // context from that boolean would turn either into triage.
    EXPECT_FALSE(RoutingContext(TriageMode::everything, true).focusMode());
    for (TriageMode mode : {TriageMode::triage, TriageMode::vipOnly, TriageMode::silent})
        EXPECT_TRUE(RoutingContext(mode, true).focusMode());
}

TEST(MessageClassification, EqualWhenSameKindAndPayload)
{
    using C = MessageClassification;
    EXPECT_EQ(C::otp(u"1234"_s), C::otp(u"1234"_s));
    EXPECT_NE(C::otp(u"1234"_s), C::otp(u"5678"_s));
    // Kind and payload both count: equal payloads do not make a code equal to a name.
    EXPECT_NE(C::otp(u"Anna"_s), C::vip(u"Anna"_s));
    EXPECT_NE(C::vip(QString()), C::ignored());
    EXPECT_EQ(C::urgent(), C::urgent());
    EXPECT_NE(C::urgent(), C::ignored());

    EXPECT_EQ(C::otp(u"1234"_s).code(), u"1234"_s);
    // Each accessor answers only for its own kind, so a code is never mistaken for a sender's
    // name.
    EXPECT_EQ(C::otp(u"1234"_s).name(), std::nullopt);
    EXPECT_EQ(C::vip(u"Anna"_s).name(), u"Anna"_s);
    EXPECT_EQ(C::vip(u"Anna"_s).code(), std::nullopt);
}

} // namespace
} // namespace brevane

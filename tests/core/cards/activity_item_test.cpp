#include "core/cards/activity_item.h"
#include "core/cards/held_vip.h"

#include <QSet>

#include <functional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

ActivityItem minimalCard()
{
    return ActivityItem {
        .title = QStringLiteral("Ada"), .symbol = QStringLiteral("message.fill"), .duration = 8};
}

TEST(ActivityItem, MinimalCardTakesTheDefaults)
{
    const ActivityItem card = minimalCard();
    EXPECT_FALSE(card.id.isNull());
    EXPECT_EQ(card.title, QStringLiteral("Ada"));
    EXPECT_EQ(card.symbol, QStringLiteral("message.fill"));
    EXPECT_EQ(card.duration, 8.0);
    EXPECT_FALSE(card.message.has_value());
    EXPECT_FALSE(card.persistent);
    EXPECT_FALSE(card.replyHandle.has_value());
    EXPECT_FALSE(card.groupChatGUID.has_value());
    EXPECT_FALSE(card.messageRowID.has_value());
    EXPECT_FALSE(card.openURL.has_value());
    EXPECT_FALSE(card.openLabel.has_value());
    EXPECT_FALSE(card.copyText.has_value());
    EXPECT_FALSE(card.emailRef.has_value());
    EXPECT_FALSE(card.viaLabel.has_value());
    EXPECT_EQ(card.holdPolicy, HoldPolicy::never);
    EXPECT_FALSE(card.emphasized);
    EXPECT_FALSE(card.imagePath.has_value());
    EXPECT_EQ(card.origin, CardOrigin::trusted);
    EXPECT_FALSE(card.flashStyle.has_value());
    EXPECT_EQ(card.emphasisTint, CardFlash::red);
    EXPECT_FALSE(card.sound.has_value());
    EXPECT_TRUE(card.timerActions.isEmpty());
}

TEST(ActivityItem, EveryCardGetsItsOwnIdAndCopiesAreEqual)
{
    const ActivityItem first = minimalCard();
    const ActivityItem second = minimalCard();
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first, second);

    const ActivityItem copy = first; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy, first);
}

TEST(ActivityItem, EqualityComparesEveryField)
{
    // Same id throughout: a change to any one field still makes another value.
    const ActivityItem base = minimalCard();
    const std::pair<const char *, std::function<void(ActivityItem &)>> changes[] = {
        {"id", [](ActivityItem &c) { c.id = QUuid::createUuid(); }},
        {"title", [](ActivityItem &c) { c.title = QStringLiteral("Grace"); }},
        {"message", [](ActivityItem &c) { c.message = QString(); }},
        {"symbol", [](ActivityItem &c) { c.symbol = QStringLiteral("envelope.fill"); }},
        {"duration", [](ActivityItem &c) { c.duration = 9; }},
        {"persistent", [](ActivityItem &c) { c.persistent = true; }},
        {"replyHandle", [](ActivityItem &c) { c.replyHandle = QStringLiteral("+15550100"); }},
        {"groupChatGUID", [](ActivityItem &c) { c.groupChatGUID = QStringLiteral("iMessage;+;chat1"); }},
        {"messageRowID", [](ActivityItem &c) { c.messageRowID = 0; }},
        {"openURL", [](ActivityItem &c) { c.openURL = QStringLiteral("https://example.org"); }},
        {"openLabel", [](ActivityItem &c) { c.openLabel = QStringLiteral("Open"); }},
        {"copyText", [](ActivityItem &c) { c.copyText = QStringLiteral("123456"); }},
        {"emailRef",
            [](ActivityItem &c) { c.emailRef = EmailRef {.accountID = QStringLiteral("a"), .uid = 1}; }},
        {"viaLabel", [](ActivityItem &c) { c.viaLabel = QStringLiteral("Mail"); }},
        {"holdPolicy", [](ActivityItem &c) { c.holdPolicy = HoldPolicy::vip; }},
        {"emphasized", [](ActivityItem &c) { c.emphasized = true; }},
        {"imagePath", [](ActivityItem &c) { c.imagePath = QStringLiteral("/tmp/ada.png"); }},
        {"origin", [](ActivityItem &c) { c.origin = CardOrigin::automation; }},
        {"flashStyle", [](ActivityItem &c) { c.flashStyle = CardFlash::red; }},
        {"emphasisTint", [](ActivityItem &c) { c.emphasisTint = CardFlash::green; }},
        {"sound", [](ActivityItem &c) { c.sound = CardSound::vip; }},
        {"timerActions", [](ActivityItem &c) { c.timerActions = {TimerCardAction::stop}; }},
    };
    for (const auto &[field, change] : changes) {
        SCOPED_TRACE(field);
        ActivityItem changed = base;
        change(changed);
        EXPECT_NE(changed, base);
    }
}

TEST(ActivityItem, TimerActionsKeepTheirOrder)
{
    ActivityItem a = minimalCard();
    a.timerActions = {TimerCardAction::startWork, TimerCardAction::stop};
    ActivityItem b = a;
    b.timerActions = {TimerCardAction::stop, TimerCardAction::startWork};
    EXPECT_NE(a, b);
}

TEST(ActivityItem, EnumerationsAreHashable)
{
    const QSet<CardSound> sounds {CardSound::vip, CardSound::timer, CardSound::vip};
    EXPECT_EQ(sounds.size(), 2);
    const QSet<HoldPolicy> policies {HoldPolicy::never, HoldPolicy::urgentAutomation};
    EXPECT_TRUE(policies.contains(HoldPolicy::urgentAutomation));
    EXPECT_FALSE(policies.contains(HoldPolicy::vip));
}

TEST(HeldVIP, EqualFieldByField)
{
    const HeldVIP held {.name = QStringLiteral("Ada"), .imagePath = QStringLiteral("/p/ada.png")};
    EXPECT_EQ(held, (HeldVIP {.name = QStringLiteral("Ada"), .imagePath = QStringLiteral("/p/ada.png")}));
    EXPECT_NE(held, (HeldVIP {.name = QStringLiteral("Ada")}));
    EXPECT_NE(held, (HeldVIP {.name = QStringLiteral("Grace"), .imagePath = QStringLiteral("/p/ada.png")}));
}

} // namespace
} // namespace brevane

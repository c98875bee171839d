/*
 * Posts texts, codes and mirrored notifications through a TextCards object and checks the cards
 * that come out. Cards reach the tests through the model's recorded event, whose observer sorts
 * them into shown and heldCards. The mode lives in the settings and the model asks for it through
 * a callback, so a test sets the mode before the post it should affect. Both rate limiters read a
 * manual clock, so a minute passes only when a test advances the scheduler.
 */
#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "app/messages/text_cards.h"
#include "core/cards/rate_limiter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_clipboard.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using Decision = NotificationMirrorPolicy::Decision;

// Members are built in the order declared, and later ones hold on to earlier ones: defaults needs
// home's path, model needs scheduler, and cards comes after the five objects it is given. Keep
// that order when adding a member.
class TextCardsTest : public ::testing::Test
{
protected:
    TextCardsTest()
    {
        // A callback instead of a copied value, so a setMode call in the middle of a test changes
        // how the next card is treated.
        model.triageMode = [this] { return settings.mode(); };
        observers.push_back(model.recorded.add(
            [this](const ActivityItem &card, bool held) { (held ? heldCards : shown).append(card); }));
    }
    // Shown cards come first, then held ones, whatever order they were posted in. If A is held and
    // B is then shown, this gives B, A, so an index equals the posting order only while nothing is
    // held.
    QList<ActivityItem> all() const { return shown + heldCards; }

    TempHome home;
    ManualScheduler scheduler;
    UserDefaults defaults {home.path() + "/defaults.json"};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    ActivityModel model {scheduler};
    // Six cards in 60 seconds for codes. The two limiters have the same type, so swapping them in
    // the cards initializer would still compile.
    RateLimiter limiter {6, 60.0, [this] { return scheduler.elapsed(); }};
    // A separate count with the same numbers, so a flood of codes leaves the urgent allowance
    // untouched.
    RateLimiter urgentLimiter {6, 60.0, [this] { return scheduler.elapsed(); }};
    RecordingClipboard clipboard;
    TextCards cards {model, settings, limiter, urgentLimiter, clipboard};
    std::vector<ObserverToken> observers;
    QList<ActivityItem> shown;
    QList<ActivityItem> heldCards;
};

TEST_F(TextCardsTest, AVIPTextIsACompleteVIPCardHeldOnlyInSilentMode)
{
    cards.postVIPText("Mia Stone", "lunch?", "+15550100", "/p/A.jpg", "iMessage;+;chat1", 42);
    ASSERT_EQ(shown.size(), 1);
    const ActivityItem &card = shown[0];
    EXPECT_EQ(card.title, "Mia Stone");
    EXPECT_EQ(card.message, "lunch?");
    EXPECT_EQ(card.symbol, "message.fill");
    EXPECT_TRUE(card.persistent);
    EXPECT_EQ(card.replyHandle, "+15550100");
    EXPECT_EQ(card.groupChatGUID, "iMessage;+;chat1");
    EXPECT_EQ(card.messageRowID, 42);
    EXPECT_EQ(card.imagePath, "/p/A.jpg");
    EXPECT_EQ(card.holdPolicy, HoldPolicy::vip);
    EXPECT_TRUE(card.emphasized);
    EXPECT_EQ(card.sound, CardSound::vip);
    EXPECT_EQ(card.origin, CardOrigin::trusted);
    // One failure here means at least one of the four is set, without saying which.
    EXPECT_FALSE(card.openURL || card.copyText || card.viaLabel || card.flashStyle);

    // The same kind of card is now recorded as held. The two nullopt arguments also show that a
    // photo and a group chat are optional.
    settings.setMode(TriageMode::silent);
    cards.postVIPText("Mia Stone", "again", "+15550100", std::nullopt, std::nullopt, 43);
    EXPECT_EQ(heldCards.size(), 1);
    EXPECT_EQ(model.heldCount(), 1);
}

TEST_F(TextCardsTest, UrgentTextsAndCodesFollowTheMode)
{
    struct Row
    {
        TriageMode mode;
        bool showOTP;
        bool urgentCard;
        bool codeCard;
    };
    // Urgent cards appear only in triage. Codes appear in each mode but silent, and only while
    // showOTP is on, which is why the last row differs from the second in its code alone.
    const Row rows[] = {
        {TriageMode::everything, true, false, true},
        {TriageMode::triage, true, true, true},
        {TriageMode::vipOnly, true, false, true},
        {TriageMode::silent, true, false, false},
        {TriageMode::triage, false, true, false},
    };
    for (const Row &row : rows) {
        // The tens carry the mode's enum value and the last digit is showOTP, so a mode of value 2
        // with codes on traces as 21.
        SCOPED_TRACE(int(row.mode) * 10 + row.showOTP);
        settings.setMode(row.mode);
        settings.setShowOTP(row.showOTP);
        // The lists outlive a row and must be emptied, but the limiters are not reset. Five rows
        // make five calls of each kind, which stays under six although the clock stands still.
        shown.clear();
        heldCards.clear();
        cards.postUrgentText("+15550199", "URGENT call me");
        cards.postOTP("482913", "72975");
        // Held cards are collected too, so an absent title means that no card was made, not that
        // it was held back.
        QStringList titles;
        for (const ActivityItem &card : all())
            titles << card.title;
        QStringList expected;
        if (row.urgentCard)
            expected << "Urgent · +15550199";
        if (row.codeCard)
            expected << "Verification code";
        EXPECT_EQ(titles, expected);
    }
}

TEST_F(TextCardsTest, CodesAreCopiedWhenAskedAndCutAtSixAMinute)
{
    // This setting changes both the clipboard and the wording: with it off, the message below is
    // just "From bank".
    settings.setAutoCopyOTP(true);
    cards.postOTP("482913", "72975");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, "Copied to clipboard · from 72975");
    EXPECT_EQ(shown[0].copyText, "482913");
    EXPECT_EQ(shown[0].symbol, "key.fill");
    EXPECT_EQ(shown[0].sound, CardSound::otp);
    EXPECT_EQ(clipboard.texts(), QStringList {"482913"});

    settings.setAutoCopyOTP(false);
    // Created after the first code, so it captures the flood alone.
    LogCapture log;
    // The first code already used one of the six places, so five of these 60 get a card and 55 do
    // not. Each code is different, so the cut cannot come from dropping repeats.
    for (int i = 0; i < 60; ++i)
        cards.postOTP(QString::number(100000 + i), "bank");
    // Counts held cards as well: codes over the limit are dropped, unlike urgent cards, which are
    // held.
    EXPECT_EQ(all().size(), 6);
    EXPECT_EQ(all()[1].message, "From bank");
    EXPECT_EQ(log.lines(), QStringList {"Brevane: OTP card rate-limited (possible spam/inject flood)"})
        << "once for the whole flood";
    EXPECT_EQ(clipboard.texts().size(), 1);
    scheduler.advance(60);
    cards.postOTP("777777", "bank");
    EXPECT_EQ(all().size(), 7);
}

TEST_F(TextCardsTest, UrgentCardsPassSixAMinuteAndTheRestAreHeldAndCounted)
{
    settings.setMode(TriageMode::triage);
    LogCapture log;
    // Texts and mirrored notifications share one limit: a flood through either buries nothing.
    for (int i = 0; i < 4; ++i)
        cards.postUrgentText("+15550199", "urgent, call me please");
    // Four texts have used four places, so the first two of these six are shown and the last four
    // are held.
    for (int i = 0; i < 6; ++i)
        cards.mirrorSurfaced({.recordID = i, .appID = "slack", .title = "Eve", .body = "urgent, call me"},
            Decision::urgent("Eve"), {"Slack", std::nullopt}, {});
    EXPECT_EQ(shown.size(), 6);
    ASSERT_EQ(heldCards.size(), 4);
    EXPECT_EQ(model.heldCount(), 4);
    EXPECT_EQ(heldCards[3].title, "Urgent · Eve") << "held whole, so the history keeps it";
    EXPECT_EQ(
        log.lines(), QStringList {"Brevane: urgent cards rate-limited (possible flood); the rest are held"});

    scheduler.advance(60);
    cards.postUrgentText("+15550199", "urgent again");
    EXPECT_EQ(shown.size(), 7);
    // Outside triage nothing urgent is carded, so nothing counts towards the limit either.
    settings.setMode(TriageMode::everything);
    // Seven cards are shown by now, one of them in the current minute. If these ten counted, the
    // five triage texts below would find no place left; as they do not, 7 + 5 gives 12.
    for (int i = 0; i < 10; ++i)
        cards.postUrgentText("+15550199", "urgent");
    settings.setMode(TriageMode::triage);
    for (int i = 0; i < 5; ++i)
        cards.postUrgentText("+15550199", "urgent");
    EXPECT_EQ(shown.size(), 12);
}

TEST_F(TextCardsTest, OnePausedCardAtATimeRetractedOnRecovery)
{
    // The second loss records a second card, so shown has two entries. That list is a history and
    // does not shrink when a card is retracted; what is on display has to be read from the model.
    cards.messagesAccessLost();
    cards.messagesAccessLost();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, "VIP texts are paused");
    EXPECT_TRUE(shown[1].persistent);
    drainMainQueue();
    ASSERT_TRUE(model.current());
    // Compared by id, because both paused cards carry the same title.
    EXPECT_EQ(model.current()->id, shown[1].id);
    EXPECT_EQ(model.queuedCount(), 0) << "the earlier paused card was taken back";

    // The paused card is persistent, so it has to be retracted for the recovery card to become
    // current with nothing left waiting.
    cards.messagesAccessBack();
    drainMainQueue();
    ASSERT_TRUE(model.current());
    EXPECT_EQ(model.current()->title, "VIP texts are back");
    EXPECT_EQ(model.current()->duration, 5);
    EXPECT_EQ(model.queuedCount(), 0);
}

TEST_F(TextCardsTest, MirroredNotificationsBecomeCards)
{
    QDir().mkpath(VIPStore::photosDirectory());
    // The contact's photo has to exist on disk to give the card an image path. The temporary QFile
    // closes at the end of the statement and leaves an empty file, which is enough.
    QFile(VIPStore::photosDirectory() + "/B.jpg").open(QIODevice::WriteOnly);
    const QList<VIPContact> contacts {{"Mia Stone", "1", false, "B.jpg"}};
    const AppIdentity slack {"Slack", "slack"};
    // In a channel the title is the channel and the sender opens the body. The card turns this
    // round: the sender becomes the title, "see you" the message, and "#team" moves into the via
    // label.
    const MirroredNotification fromChannel {
        .recordID = 1, .appID = "slack", .title = "#team", .body = "Mia Stone: see you"};

    cards.mirrorSurfaced(fromChannel, Decision::vip("Mia Stone"), slack, contacts);
    cards.mirrorSurfaced(fromChannel, Decision::vip("Ada Lovelace"), slack, contacts);
    settings.setMode(TriageMode::triage);
    // The identity has a name but no entry to start, which is what removes the open button from
    // this card.
    cards.mirrorSurfaced({.recordID = 2, .appID = "slack", .title = "Bob", .body = "URGENT now"},
        Decision::urgent("Bob"), {"slack", std::nullopt}, contacts);
    cards.mirrorSurfaced({.recordID = 3, .appID = "x", .title = "Bank", .body = "code 482913"},
        Decision::otp("482913"), {"Bank App", std::nullopt}, contacts);
    // Makes no card, so five calls leave four.
    cards.mirrorSurfaced(fromChannel, Decision::ignored(), slack, contacts);

    const QList<ActivityItem> posted = all();
    ASSERT_EQ(posted.size(), 4);
    EXPECT_EQ(posted[0].title, "Mia Stone");
    EXPECT_EQ(posted[0].message, "see you");
    EXPECT_EQ(posted[0].viaLabel, "Slack · #team");
    EXPECT_EQ(posted[0].openLabel, "Open Slack");
    EXPECT_EQ(posted[0].imagePath, VIPStore::photosDirectory() + "/B.jpg");
    EXPECT_EQ(posted[0].symbol, "bubble.left.and.bubble.right.fill");
    EXPECT_EQ(posted[0].holdPolicy, HoldPolicy::vip);
    EXPECT_EQ(posted[1].imagePath, std::nullopt) << "a name from the mirror list without a contact";
    EXPECT_EQ(posted[2].title, "Urgent · Bob");
    EXPECT_EQ(posted[2].message, "URGENT now");
    EXPECT_EQ(posted[0].openApp, "slack");
    EXPECT_EQ(posted[0].openURL, std::nullopt);
    // Without an installed entry to start, no button and no label.
    EXPECT_EQ(posted[2].openApp, std::nullopt);
    EXPECT_EQ(posted[2].openLabel, std::nullopt);
    // The name comes from the app identity, not from the notification's title, which is "Bank".
    EXPECT_EQ(posted[3].message, "From Bank App");
}

TEST_F(TextCardsTest, MirrorStatusLineAndOneUnrecognizedCardPerRun)
{
    // The noun follows the first count: 1 is singular, 0 and 2 are plural. In the following lines
    // the phone's count stands without a noun, so it needs no form of its own.
    const struct
    {
        MirrorStatus status;
        const char *line;
    } rows[] = {
        {MirrorStatus::watching(1),
            "On. The notification database is holding 1 notification from your apps right now."},
        {MirrorStatus::watching(0),
            "On. The notification database is holding 0 notifications from your apps right now."},
        {MirrorStatus::watching(2),
            "On. The notification database is holding 2 notifications from your apps right now."},
        {MirrorStatus::following(1, 0),
            "On. Brevane has seen 1 notification from your desktop apps and 0 from your phone since it "
            "started."},
        {MirrorStatus::following(2, 5),
            "On. Brevane has seen 2 notifications from your desktop apps and 5 from your phone since it "
            "started."},
        {MirrorStatus::starting(), "Starting…"},
    };
    for (const auto &row : rows) {
        cards.mirrorStatusChanged(row.status);
        EXPECT_EQ(settings.mirrorStatus(), QString::fromUtf8(row.line));
    }
    EXPECT_TRUE(all().isEmpty());
    // The status in between does not re-arm the warning, and it posts no card itself, so three
    // changes give one card.
    cards.mirrorStatusChanged(MirrorStatus::unrecognized());
    cards.mirrorStatusChanged(MirrorStatus::noAccess());
    cards.mirrorStatusChanged(MirrorStatus::unrecognized());
    ASSERT_EQ(all().size(), 1);
    EXPECT_EQ(all()[0].title, "Other apps' notifications are paused");
}

} // namespace
} // namespace brevane

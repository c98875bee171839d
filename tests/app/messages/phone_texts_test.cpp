/*
 * Drives the messages feature from a fake phone link and checks the cards, clipboard writes, log
 * lines, stored cursors and replies that come out. The fixture builds the cards feature and then
 * the messages feature over one context, runs three launch steps by hand and appends the cards the
 * model records to `posted`. A test chooses its settings and VIPs, connects the fake phone, emits
 * texts or notifications, and then reads `posted` or the fake's `sent` list. Deadlines and delayed
 * work come due when a test moves the manual clock with settle. A second build over the same home
 * stands for a restart, once pending writes have been waited for.
 */
#include "app/base/app_context.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/messages/messages_feature.h"
#include "app/messages/notification_mirror_watcher.h"
#include "app/messages/phone_text_watcher.h"
#include "app/messages/reply_sender.h"
#include "core/messages/phone_thread_cursor.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "tests/fakes/fake_phone_link.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/hand_fed_records.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_clipboard.h"
#include "tests/fakes/temp_home.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <gtest/gtest.h>

namespace brevane {
namespace {

constexpr qint64 kNow = 1'800'000'000'000; // ms since the epoch: the fake clock's start

// Gives the message a single address; tests that need a group append the others afterwards. The
// struct keeps its type as a plain int, hence the cast.
PhoneMessage text(qint64 thread, const QString &from, const QString &body, qint64 date,
    PhoneMessage::Type type = PhoneMessage::Type::received)
{
    return PhoneMessage {
        .body = body, .addresses = {from}, .date = date, .type = int(type), .threadID = thread};
}

// The messages feature over a fake phone link, a manual clock and a temporary
// home; every card the model is handed is recorded.
class PhoneTextsTest : public ::testing::Test
{
protected:
    // Each fake is moved into the context, so its raw pointer is taken before the move. Clipboard
    // and desktop stream have to be in place before build, which constructs both features from the
    // context.
    PhoneTextsTest()
    {
        context.keychain = std::make_unique<Keychain>(std::make_shared<FakeSecretStore>());
        auto recording = std::make_unique<RecordingClipboard>();
        clipboard = recording.get();
        context.clipboard = std::move(recording);
        auto stream = std::make_unique<HandFedRecords>();
        desktop = stream.get();
        context.notificationRecords = std::move(stream);
        build();
    }
    // The messages feature goes first because it was constructed from the cards feature. The drain
    // then runs what both left on the main queue while `posted` and the other members still exist.
    ~PhoneTextsTest() override
    {
        feature.reset();
        cards.reset();
        drainMainQueue();
    }

    // A new feature over the same home, as at a restart of the application.
    void build()
    {
        // Both old features are gone before the assignment to context.phoneLink below replaces the
        // link they were built with.
        feature.reset();
        cards.reset();
        auto link = std::make_unique<FakePhoneLink>();
        phone = link.get();
        context.phoneLink = std::move(link);
        cards = std::make_unique<CardsFeature>(context);
        // Observing starts before the messages feature exists, so a card posted during its launch
        // steps is caught too. A rebuild does not clear `posted`; a test does that itself when it
        // wants to see only what follows.
        recording =
            cards->model().recorded.add([this](const ActivityItem &card, bool) { posted.append(card); });
        feature = std::make_unique<MessagesFeature>(context, *cards);
        // The outer loop fixes the order of the three steps, whatever order launchSteps returns
        // them in. Steps with other names are not run here, and one without a function is passed
        // over.
        for (const QString step : {"settingsSubscriptions", "startEngines", "registerObservers"})
            for (const LaunchStep &each : feature->launchSteps())
                if (each.name == step && each.run)
                    each.run();
    }

    // The handle may be written differently from the way the phone sends it: "(555) 010-0100" has
    // to match "+1 555-010-0100", so a match depends on the number and not on its spelling.
    void addVIP(const QString &name, const QString &handle)
    {
        feature->vipStore().add(name, handle, std::nullopt);
    }

    // The cards' titles in the order they were recorded. An empty list means that nothing was
    // posted since the last clear.
    [[nodiscard]] QStringList titles() const
    {
        QStringList list;
        for (const ActivityItem &card : posted)
            list.append(card.title);
        return list;
    }

    // Members are destroyed in reverse order, so this order matters: `defaults` takes its path
    // from `home`, and `context` is built from the scheduler, the defaults and the notification
    // center, which have to outlive it.
    TempHome home;
    ManualScheduler scheduler {QDateTime::fromMSecsSinceEpoch(kNow, Qt::UTC)};
    UserDefaults defaults {home.path() + "/defaults.json"};
    NotificationCenter notifications;
    AppContext context {scheduler, defaults, notifications};
    RecordingClipboard *clipboard = nullptr;
    // The desktop's notification stream, as the mirror follows it.
    HandFedRecords *desktop = nullptr;
    // Replaced by each build, so a copy of this pointer must not be kept across a restart.
    FakePhoneLink *phone = nullptr;
    std::unique_ptr<CardsFeature> cards;
    std::unique_ptr<MessagesFeature> feature;
    QList<ActivityItem> posted;
    ObserverToken recording;
};

TEST_F(PhoneTextsTest, ReceivedTextsFollowTheRoutingRules)
{
    cards->settings().setMode(TriageMode::triage);
    // With auto-copy on, the row with a code has to reach the clipboard as well as make a card;
    // the check after the loop relies on it.
    cards->settings().setAutoCopyOTP(true);
    addVIP("Mia Stone", "(555) 010-0100");
    phone->connectPhone();
    // Stops here if the launch steps did not start the link, since the rows that expect no card
    // would otherwise pass for the wrong reason.
    ASSERT_TRUE(phone->started);

    struct Row
    {
        const char *name;
        PhoneMessage message;
        QStringList titles;
    };
    // The rows are initialised in order, so their dates run from kNow + 1 to kNow + 7. Within a
    // thread each text is newer than the one before and cannot be taken for a replay.
    qint64 date = kNow;
    const Row rows[] = {
        {"a VIP in the phone's own format", text(1, "+1 555-010-0100", "landed", ++date), {"Mia Stone"}},
        {"someone else", text(2, "+1 555-777-0000", "lunch?", ++date), {}},
        {"a code", text(3, "72000", "Your verification code is 482913", ++date), {"Verification code"}},
        {"urgent from someone else", text(2, "+1 555-777-0000", "call me asap", ++date),
            {"Urgent · +1 555-777-0000"}},
        {"sent by the user", text(1, "+1 555-010-0100", "see you", ++date, PhoneMessage::Type::sent), {}},
        {"a draft", text(1, "+1 555-010-0100", "hmm", ++date, PhoneMessage::Type::draft), {}},
        {"no text (a picture)", text(1, "+1 555-010-0100", "", ++date), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        posted.clear();
        phone->emitMessage(row.message);
        EXPECT_EQ(titles(), row.titles);
    }
    // The clipboard is not cleared between rows, so this covers all seven: the code alone was
    // copied, without the words around it, and the other six rows copied nothing.
    EXPECT_EQ(clipboard->texts(), QStringList {"482913"});
}

// A phone's flood of 2,000 VIP texts: every one is recorded as a card (those that cannot be shown are
// held), and the log gets the first lines of the minute and then a count, not a line each.
TEST_F(PhoneTextsTest, AFloodOfMatchingTextsIsCountedInTheLogNotWrittenLineByLine)
{
    addVIP("Mia Stone", "(555) 010-0100");
    phone->connectPhone();
    // Capture starts after the connection, so lines logged while connecting do not count towards
    // the size limit below.
    LogCapture log;
    constexpr int kFlood = 2000;
    // Dates and bodies both differ from text to text, so none passes for a replay of another. The
    // manual clock stands still in the loop, which puts all 2,000 in the same minute.
    for (int i = 0; i < kFlood; ++i)
        phone->emitMessage(text(1, "+1 555-010-0100", QStringLiteral("are you there %1").arg(i), kNow + i));
    EXPECT_EQ(posted.size(), kFlood);
    // The space after thread=1 belongs to the pattern: without it a line for thread 10 or 12 would
    // match too.
    const auto matchLines = [&] {
        const QStringList lines = log.lines();
        return std::count_if(lines.cbegin(), lines.cend(),
            [](const QString &line) { return line.contains("Brevane VIP match phone thread=1 "); });
    };
    // Twenty texts get a line each; the other 1,980 are the count the log gives once the minute is
    // over.
    EXPECT_EQ(matchLines(), 20);
    EXPECT_TRUE(
        log.contains("Brevane phone texts: a flood; this minute's other texts are counted, not logged"));
    // Limits the whole capture, not just the match lines. Spread over 2,000 texts it leaves about
    // two characters each, so no other kind of line can be written per text either.
    EXPECT_LT(log.lines().join('\n').size(), 4096);

    // The next text takes its date from the moved clock, kNow + 60,000 ms, and is therefore newer
    // than the flood's last, kNow + 1,999.
    settle(scheduler, 60);
    phone->emitMessage(text(1, "+1 555-010-0100", "a minute later", scheduler.now().toMSecsSinceEpoch()));
    EXPECT_TRUE(log.contains("Brevane phone texts: 1980 more text(s) in a flood were not logged"))
        << log.lines().join('\n').toStdString();
    // Twenty lines from the first minute and one for the text that came after it: a new minute has
    // a new allowance.
    EXPECT_EQ(matchLines(), 21);
}

// A card carries what a reply needs: the sender's handle as the phone wrote it, and a conversation
// id made of the device and the thread, with "-" in the middle for one person and "+" for a group.
TEST_F(PhoneTextsTest, AVIPCardAnswersInItsConversation)
{
    addVIP("Mia Stone", "+15550100100");
    phone->connectPhone();
    // The second address is what makes thread 9 a group, although the VIP is the sender in both
    // conversations.
    PhoneMessage group = text(9, "+15550100100", "at the gate", kNow + 1);
    group.addresses.append("+15550200200");
    // Both texts have the date kNow + 1. That does no harm, because dates are compared within a
    // thread and these are in threads 4 and 9.
    phone->emitMessage(text(4, "5550100100", "one to one", kNow + 1));
    phone->emitMessage(group);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].replyHandle, "5550100100");
    EXPECT_EQ(posted[0].groupChatGUID, "sms;-;phone1/4");
    // A phone text has no message row id, the value with which a reply can look up its chat in the
    // messages database.
    EXPECT_EQ(posted[0].messageRowID, std::nullopt);
    EXPECT_EQ(posted[1].groupChatGUID, "sms;+;phone1/9");
}

TEST_F(PhoneTextsTest, HistoryIsNeverCarded)
{
    addVIP("Mia Stone", "+15550100100");
    // What the phone held at the connection, and what it replays later.
    phone->connectPhone("phone1", {text(1, "+15550100100", "old", kNow - 3'600'000)});
    // Three kinds of history: a text older than the one held at the connection, that same text
    // again, and one in a thread the connection did not mention. Thread 5 has no earlier text to
    // compare with, so its date, ten minutes before the clock's start, has to rule it out.
    phone->emitMessage(text(1, "+15550100100", "older", kNow - 7'200'000));
    phone->emitMessage(text(1, "+15550100100", "old", kNow - 3'600'000));
    phone->emitMessage(text(5, "+15550100100", "an old thread the baseline missed", kNow - 600'000));
    EXPECT_TRUE(posted.isEmpty());

    phone->emitMessage(text(1, "+15550100100", "new", kNow + 1000));
    EXPECT_EQ(titles(), QStringList {"Mia Stone"});

    // A reconnect replays the thread, with the text just carded.
    posted.clear();
    phone->disconnectPhone();
    // The device id is the same as before, so what is known of phone1's threads still applies when
    // the carded text arrives twice more, once in the held list and once as a message.
    phone->connectPhone("phone1", {text(1, "+15550100100", "new", kNow + 1000)});
    phone->emitMessage(text(1, "+15550100100", "new", kNow + 1000));
    EXPECT_TRUE(posted.isEmpty());

    // And so does a restart, before the phone's baseline arrives.
    settle(scheduler, 5);
    // The five seconds above let a scheduled write come due, and this waits until it is finished.
    // Without both, the rebuilt feature could read a file that does not yet know the text at kNow
    // + 1000.
    feature->phoneTexts()->waitForWritesForTesting();
    build();
    // No phone has connected since the rebuild, so only what was stored before the restart can
    // show that this text is old.
    phone->emitMessage(text(1, "+15550100100", "new", kNow + 1000));
    phone->connectPhone();
    phone->emitMessage(text(1, "+15550100100", "new", kNow + 1000));
    EXPECT_TRUE(posted.isEmpty());
    // One second later than the stored text, so it gets a card: the restart has not silenced the
    // thread.
    phone->emitMessage(text(1, "+15550100100", "newer", kNow + 2000));
    EXPECT_EQ(titles(), QStringList {"Mia Stone"});
}

// Notifications relayed from the phone follow the same settings as the desktop's: a listed name or
// a code makes a card, and the app it came from does not matter.
TEST_F(PhoneTextsTest, PhoneNotificationsGoThroughTheMirrorRules)
{
    cards->settings().setMirrorNotifications(true);
    cards->settings().setMirrorVIPNames({"Mia Stone"});
    addVIP("Mia Stone", "+15550100100");
    phone->connectPhone();

    struct Row
    {
        const char *name;
        PhoneNotification notification;
        QStringList titles;
    };
    // The order of the rows matters, as the first three share one id: the same text again is no
    // news, while new text under that id is. The last field is true for a notification that was
    // already on the phone at the connection, which makes no card even for a VIP.
    const Row rows[] = {
        {"a VIP on WhatsApp", {"phone1", "0|com.whatsapp|1", "WhatsApp", "Mia Stone", "boarding now", false},
            {"Mia Stone"}},
        {"the same again (an update that changes nothing)",
            {"phone1", "0|com.whatsapp|1", "WhatsApp", "Mia Stone", "boarding now", false}, {}},
        {"her next message in the same notification (an update)",
            {"phone1", "0|com.whatsapp|1", "WhatsApp", "Mia Stone", "at the gate", false}, {"Mia Stone"}},
        {"caught up at the connection",
            {"phone1", "0|org.thoughtcrime|2", "Signal", "Mia Stone", "old", true}, {}},
        {"someone else on Signal", {"phone1", "0|org.thoughtcrime|3", "Signal", "Tom Hale", "hey", false},
            {}},
        {"a code in any app", {"phone1", "0|com.bank|4", "My Bank", "Sign-in", "Your code is 553201", false},
            {"Verification code"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        posted.clear();
        phone->emitNotification(row.notification);
        EXPECT_EQ(titles(), row.titles);
    }
    ASSERT_FALSE(posted.isEmpty());
    // The phone took it back; one posted later under the same id (the daemon restarted) is news.
    posted.clear();
    // The removal has to make the mirror forget the id's last text. Otherwise "at the gate",
    // already shown by the third row, would count as an update that changes nothing.
    phone->emitNotificationRemoved("0|com.whatsapp|1");
    phone->emitNotification({"phone1", "0|com.whatsapp|1", "WhatsApp", "Mia Stone", "at the gate", false});
    EXPECT_EQ(titles(), QStringList {"Mia Stone"});

    // One text by both paths, in either order, is one card.
    posted.clear();
    // The VIP's message comes first as a text, the code first as a notification: four arrivals,
    // two cards. Ids 5 and 6 are new, so the rule for updates under one id cannot be what drops
    // the second copies.
    phone->emitMessage(text(1, "+15550100100", "Mia Stone: running late", kNow + 1));
    phone->emitNotification(
        {"phone1", "0|com.whatsapp|5", "WhatsApp", "Mia Stone", "Mia Stone: running late", false});
    phone->emitNotification({"phone1", "0|com.bank|6", "Messages", "72000", "Your code is 771204", false});
    phone->emitMessage(text(3, "72000", "Your code is 771204", kNow + 2));
    EXPECT_EQ(titles(), (QStringList {"Mia Stone", "Verification code"}));

    // The same words from someone else first are not the VIP's message.
    posted.clear();
    // This text makes no card, but its words are now known. If the words alone were compared,
    // without the sender, the VIP's notification after it would be dropped as a copy.
    phone->emitMessage(text(8, "+1 555-777-0000", "on my way", kNow + 3));
    phone->emitNotification({"phone1", "0|com.whatsapp|7", "WhatsApp", "Mia Stone", "on my way", false});
    EXPECT_EQ(titles(), QStringList {"Mia Stone"});
}

// The phone link's daemon posts every notification of the phone again on the desktop ("KDE
// Connect", the phone app's name, "sender: text"): while the link relays the phone's
// notifications, a code by text and by its messaging app's notification is one card.
TEST_F(PhoneTextsTest, ACodeFromThePhoneIsOneCardWhateverCopiesTheDesktopGets)
{
    cards->settings().setMirrorNotifications(true);
    cards->settings().setMirrorVIPNames({"Mia Stone"});
    phone->connectPhone();
    // Posts a desktop copy, waits for the mirror's scan and then runs the main queue. Without both
    // waits, a duplicate that was merely late would look like one that was suppressed.
    const auto daemonCopy = [&](qint64 record, const QString &app, const QString &body) {
        desktop->post({.recordID = record,
            .appID = "org.kde.kdeconnect.daemon",
            .title = app,
            .body = body,
            .delivered = scheduler.now()});
        feature->notificationMirror()->waitForScans();
        drainMainQueue();
    };
    // The lambda above dereferences the mirror, so the test has to stop here if mirroring did not
    // create one.
    ASSERT_NE(feature->notificationMirror(), nullptr);
    phone->emitMessage(text(3, "72000", "Your code is 771204", kNow + 1));
    phone->emitNotification({"phone1", "5", "Messages", "72000", "Your code is 771204", false});
    daemonCopy(1, "Messages", "72000: Your code is 771204");
    phone->emitNotification({"phone1", "6", "My Bank", "Sign-in", "Your code is 553201", false});
    daemonCopy(2, "My Bank", "Sign-in: Your code is 553201");
    // Five arrivals but two codes: 771204 came as a text, a phone notification and a desktop copy,
    // 553201 as the last two only.
    EXPECT_EQ(titles(), (QStringList {"Verification code", "Verification code"}));
    EXPECT_EQ(clipboard->texts(), QStringList {}) << "auto-copy is off";
    // The card offers the bare code for copying even when nothing is put on the clipboard
    // automatically.
    EXPECT_EQ(posted[0].copyText, "771204");
    EXPECT_EQ(posted[1].copyText, "553201");

    // Without a phone the daemon posts nothing of it; whatever else it posts is mirrored as usual.
    posted.clear();
    phone->disconnectPhone();
    daemonCopy(3, "KDE Connect", "Your code is 918273");
    EXPECT_EQ(titles(), QStringList {"Verification code"});
}

// A phone with a wrong clock dates a text a year ahead: it is news, and the thread's later texts
// are too, across a restart; the text's own replays are not.
TEST_F(PhoneTextsTest, AFutureDatedTextDoesNotSilenceItsConversation)
{
    // The LL makes the multiplication 64-bit: a year is 31,536,000,000 ms, more than an int can
    // hold.
    constexpr qint64 kYear = 365LL * 86'400'000;
    constexpr qint64 kSlack = PhoneThreadCursor::kClockSlackMs;
    addVIP("Mia Stone", "+15550100100");
    phone->connectPhone();
    const PhoneMessage future = text(1, "+15550100100", "from next year", kNow + kYear);
    phone->emitMessage(future);
    EXPECT_EQ(titles(), QStringList {"Mia Stone"});
    settle(scheduler, 5);
    feature->phoneTexts()->waitForWritesForTesting();
    // The file is read directly to see the stored date itself, found under devices, the device id,
    // threads and the thread id.
    QFile file(Paths::applicationSupport() + "/phone_threads.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject threads = QJsonDocument::fromJson(file.readAll())
                                    .object()
                                    .value("devices")
                                    .toObject()
                                    .value("phone1")
                                    .toObject()
                                    .value("threads")
                                    .toObject();
    // JSON numbers are read as doubles, which hold a millisecond date exactly, since it is far
    // below 2^53.
    const qint64 cursor = qint64(threads.value("1").toDouble());
    // The two bounds belong together: the cursor moved because the text was carded, but no further
    // than the clock plus the slack. A cursor a year ahead would make each later text in the
    // thread look old.
    EXPECT_GT(cursor, kNow);
    EXPECT_LE(cursor, scheduler.now().toMSecsSinceEpoch() + kSlack) << "the file holds no date a year ahead";

    posted.clear();
    // After twice the slack the clock is past the highest value the cursor may have, so a text
    // dated now is newer than the cursor again.
    settle(scheduler, 2.0 * kSlack / 1000);
    // This replay is still dated far beyond the cursor, so its date cannot give it away; it has to
    // be recognised as the text already carded. One title for the two texts below shows that it
    // was.
    phone->emitMessage(future);
    phone->emitMessage(text(1, "+15550100100", "two minutes later", scheduler.now().toMSecsSinceEpoch()));
    EXPECT_EQ(titles(), QStringList {"Mia Stone"});

    posted.clear();
    settle(scheduler, 5);
    feature->phoneTexts()->waitForWritesForTesting();
    build();
    // After the restart the future text arrives twice, as held by the phone and as a message, and
    // neither may make a card. The one title expected belongs to the text sent after the clock has
    // moved on.
    phone->connectPhone("phone1", {future});
    phone->emitMessage(future);
    settle(scheduler, 2.0 * kSlack / 1000);
    phone->emitMessage(text(1, "+15550100100", "after the restart", scheduler.now().toMSecsSinceEpoch()));
    EXPECT_EQ(titles(), QStringList {"Mia Stone"});
}

TEST_F(PhoneTextsTest, ThePhonesOneToOneConversationsRankPeople)
{
    const qint64 day = 86'400'000;
    phone->connectPhone("phone1", {text(1, "+15550100100", "held", kNow - 2 * day)});
    phone->emitMessage(text(1, "+15550100100", "older", kNow - 3 * day));
    phone->emitMessage(text(1, "+15550100100", "older", kNow - 3 * day)); // replayed: counted once
    phone->emitMessage(text(1, "+15550100100", "mine", kNow - day, PhoneMessage::Type::sent));
    phone->emitMessage(text(2, "+15550200200", "hi", kNow - day));
    phone->emitMessage(text(3, "+15550300300", "long ago", kNow - 100 * day));
    PhoneMessage group = text(4, "+15550400400", "all of us", kNow - day);
    group.addresses.append("+15550500500");
    phone->emitMessage(group);
    // Thread 1 counts three: the held text, the older one once despite its replay, and the user's
    // own, whose address is the other person. Thread 3 is 100 days old and outside the 90-day
    // window, and thread 4 has two addresses, so as a group it ranks nobody.
    EXPECT_EQ(feature->phoneTexts()->correspondents(90, scheduler.now()),
        (QList<VIPSuggestion> {{"+15550100100", 3}, {"+15550200200", 1}}));

    // A flood of strangers' threads, dated alike, then one newer: the memory keeps the newest
    // threads (2,000, a quarter more between cuts), the newest among them.
    for (qint64 thread = 100; thread < 10'100; ++thread)
        phone->emitMessage(text(thread, QStringLiteral("+1555%1").arg(thread), "hi", kNow - day / 2));
    // Six hours old, against twelve for the 10,000 threads of the flood, so a cut that keeps the
    // newest threads must keep this one.
    phone->emitMessage(text(20'000, "+15559999999", "newest", kNow - day / 4));
    const QList<VIPSuggestion> ranked = feature->phoneTexts()->correspondents(90, scheduler.now());
    // The limit is 2,000 threads plus a quarter, 500. Each flood thread has its own handle, so the
    // number of people listed follows the number of threads kept.
    EXPECT_LE(ranked.size(), 2500);
    EXPECT_TRUE(std::any_of(ranked.cbegin(), ranked.cend(),
        [](const VIPSuggestion &person) { return person.handle == "+15559999999"; }));
}

// The name is on the mirror's list and the notification is new, which leaves the switched-off
// setting as the reason for no card.
TEST_F(PhoneTextsTest, PhoneNotificationsWaitForTheMirrorSetting)
{
    cards->settings().setMirrorNotifications(false);
    cards->settings().setMirrorVIPNames({"Mia Stone"});
    phone->connectPhone();
    phone->emitNotification({"phone1", "1", "WhatsApp", "Mia Stone", "boarding now", false});
    EXPECT_TRUE(posted.isEmpty());
}

// That the link accepts a reply does not prove it was sent. The reply stays open until the phone
// shows a sent text that matches it, or until kConfirmSeconds have passed and the failure callback
// runs.
TEST_F(PhoneTextsTest, ARepliesCountsAsSentOnlyWhenThePhoneShowsIt)
{
    LogCapture log;
    phone->connectPhone();
    QStringList failures;
    auto reply = [&](const std::optional<QString> &target, const QString &words) {
        cards->model().sendReply("+1 555-010-0100", words, target, std::nullopt,
            [&](const QString &message) { failures.append(message); });
    };

    reply(QString("sms;-;phone1/4"), "on my way");
    ASSERT_EQ(phone->sent.size(), 1);
    // The thread comes from the end of the target: "sms;-;phone1/4" gives 4.
    EXPECT_EQ(phone->sent[0].threadID, 4);
    EXPECT_EQ(phone->sent[0].text, "on my way");
    EXPECT_FALSE(log.contains("Brevane reply: sent (1:1)")) << "the link took it; the phone has not shown it";
    // Another conversation's text, and an old copy of the same words, are not its echo.
    phone->emitMessage(text(5, "+15550100100", "on my way", kNow, PhoneMessage::Type::sent));
    phone->emitMessage(text(4, "+15550100100", "on my way", kNow - 3'600'000, PhoneMessage::Type::sent));
    EXPECT_FALSE(log.contains("Brevane reply: sent (1:1)"));
    // Thread, words and a date after the reply now all fit, unlike the two texts before, which
    // each missed one of them.
    phone->emitMessage(text(4, "+15550100100", "on my way", kNow + 1500, PhoneMessage::Type::sent));
    EXPECT_TRUE(log.contains("Brevane reply: sent (1:1)"));

    // Without a conversation: a new one to the handle, matched by its address in the phone's format.
    reply(std::nullopt, "ok");
    ASSERT_EQ(phone->sent.size(), 2);
    EXPECT_EQ(phone->sent[1].threadID, std::nullopt);
    EXPECT_EQ(phone->sent[1].address, "+1 555-010-0100");
    // The reply went out without a thread, so thread 12 says nothing about it. The address does:
    // "15550100100" and "+1 555-010-0100" have the same digits.
    phone->emitMessage(text(12, "15550100100", "ok", kNow + 2000, PhoneMessage::Type::sent));
    // Goes past the deadline of both replies so far; the empty failure list shows that their
    // echoes ended the wait.
    settle(scheduler, ReplySender::kConfirmSeconds + 1);
    drainMainQueue();
    EXPECT_TRUE(failures.isEmpty());

    // Never shown as sent.
    reply(QString("sms;+;phone1/9"), "see you there");
    // One second short of the deadline nothing has failed yet. The two seconds after that cross
    // it, and the failure is reported once.
    settle(scheduler, ReplySender::kConfirmSeconds - 1);
    drainMainQueue();
    EXPECT_TRUE(failures.isEmpty());
    settle(scheduler, 2);
    drainMainQueue();
    EXPECT_EQ(failures, QStringList {"The phone didn't confirm the message."});
}

// After the phone reconnects the link's daemon holds no conversation: a reply waits for the
// phone to give its conversation, and goes into it; when the phone does not, a reply to one
// person goes to that person's address, and one to a group fails rather than leave the group.
TEST_F(PhoneTextsTest, AReplyWaitsForItsConversationToLoad)
{
    LogCapture log;
    phone->connectPhone();
    // From here the fake keeps each load request in `waitingLoads`, and the test decides when, or
    // whether, to answer it.
    phone->holdsConversations = false;
    QStringList failures;
    auto reply = [&](const QString &target, const QString &words) {
        cards->model().sendReply("+1 555-010-0100", words, target, std::nullopt,
            [&](const QString &message) { failures.append(message); });
    };

    reply("sms;-;phone1/4", "on my way");
    ASSERT_EQ(phone->loads.size(), 1);
    EXPECT_EQ(phone->loads[0], (std::pair<QString, qint64> {"phone1", 4}));
    EXPECT_TRUE(phone->sent.isEmpty()) << "nothing goes before the conversation is held";
    phone->waitingLoads.takeFirst()(true);
    ASSERT_EQ(phone->sent.size(), 1);
    EXPECT_EQ(phone->sent[0].threadID, 4);
    EXPECT_EQ(phone->sent[0].text, "on my way");

    reply("sms;-;phone1/4", "are you there?");
    // This load stays unanswered until kLoadSeconds have passed, so the reply gives up on thread 4
    // and goes to the address instead.
    settle(scheduler, ReplySender::kLoadSeconds + 1);
    ASSERT_EQ(phone->sent.size(), 2);
    EXPECT_EQ(phone->sent[1].threadID, std::nullopt);
    EXPECT_EQ(phone->sent[1].address, "+1 555-010-0100");
    // The answer comes after the reply has already gone to the address; acting on it would deliver
    // the same words twice.
    phone->waitingLoads.takeFirst()(true);
    EXPECT_EQ(phone->sent.size(), 2) << "a late load sends nothing more";
    // The echo turns up in thread 4 although the reply named no thread, so it has to be matched by
    // its address.
    phone->emitMessage(text(4, "15550100100", "are you there?", kNow + 30'000, PhoneMessage::Type::sent));
    EXPECT_TRUE(log.contains("Brevane reply: sent (1:1)"));

    reply("sms;+;phone1/9", "see you all there");
    settle(scheduler, ReplySender::kLoadSeconds + 1);
    drainMainQueue();
    // Still two: the handle would reach one person outside the group, so the group reply ends in a
    // failure and nothing is sent.
    EXPECT_EQ(phone->sent.size(), 2);
    EXPECT_EQ(failures, QStringList {QString::fromUtf8(ReplySender::kNoConversation)});
}

TEST_F(PhoneTextsTest, AReplyWithoutAPhoneSaysWhy)
{
    QStringList failures;
    auto reply = [&](const std::optional<QString> &target) {
        cards->model().sendReply("+15550100100", "hi", target, std::nullopt,
            [&](const QString &message) { failures.append(message); });
        // Failures are delivered through the main queue, so it has to run before the list is read.
        drainMainQueue();
    };
    reply(QString("sms;-;phone1/4"));
    EXPECT_EQ(failures, QStringList {"No phone is connected through KDE Connect."});
    EXPECT_EQ(feature->replies().unavailableReason(), "No phone is connected through KDE Connect.");

    phone->connectPhone("phone2");
    // The reason concerns replying in general, so any connected phone clears it. A reply into a
    // conversation of phone1 still fails below while phone2 is the one connected.
    EXPECT_EQ(feature->replies().unavailableReason(), std::nullopt);
    failures.clear();
    reply(QString("sms;-;phone1/4"));
    EXPECT_EQ(failures, QStringList {"No phone is connected through KDE Connect."})
        << "the conversation lives on the other phone";
    failures.clear();
    // This group belongs to another service and has no thread on the phone, so it gets its own
    // message rather than a reply to the single handle.
    reply(QString("iMessage;+;chat7"));
    EXPECT_EQ(
        failures, QStringList {"This group conversation isn't on the phone connected through KDE Connect."});
    failures.clear();
    // Without a target the reply goes to the handle and does reach the link, which refuses it; the
    // link's detail then ends the message shown to the user.
    phone->sendError = PhoneSendError {.kind = PhoneSendError::Kind::refused, .detail = "No such method"};
    reply(std::nullopt);
    EXPECT_EQ(failures, QStringList {"KDE Connect refused the reply: No such method"});
    // Only the refused reply got as far as the link; the three before it failed without anything
    // being handed over.
    EXPECT_TRUE(phone->sent.size() == 1);
}

} // namespace
} // namespace brevane

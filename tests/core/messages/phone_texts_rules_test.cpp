/*
 * Tests the rules that keep a phone's text messages from being announced twice or lost.
 * PhoneThreadCursor remembers a newest date per thread and admits later texts, also across a save
 * and reload. PhoneThreadTarget turns a device and thread into one address string and back.
 * CrossPathEchoes recognizes a text that arrives both through the conversation and as a
 * notification. Cursor and echo memory change with each call, so the order of calls within a test
 * matters.
 */
#include "core/messages/cross_path_echoes.h"
#include "core/messages/phone_thread_cursor.h"
#include "core/messages/phone_thread_target.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// Milliseconds since 1970. The connection time is an arbitrary fixed point, and most dates in
// these tests are offsets from it, so no test depends on the real clock.
constexpr qint64 kConnected = 1'800'000'000'000;

// Body and address are the same for all messages, so the thread and the date are what the cursor
// can tell them apart by.
PhoneMessage at(qint64 thread, qint64 date)
{
    return PhoneMessage {.body = "x", .addresses = {"+15550100100"}, .date = date, .threadID = thread};
}

TEST(PhoneThreadCursorTest, OnlyTextsNewerThanTheirThreadAreNew)
{
    PhoneThreadCursor cursor;
    cursor.baseline(
        {at(1, kConnected - 5000), at(2, kConnected - 9000), at(1, kConnected - 7000)}, kConnected);
    EXPECT_EQ(cursor.newest(1), kConnected - 5000) << "the newest of a thread wins, in any order";

    struct Row
    {
        const char *name;
        PhoneMessage message;
        bool isNew;
    };
    // The rows share one cursor and must run in this order: the third moves thread 1 forward to
    // 4000 ms before the connection, which is why the fourth, with the same date, is refused. A
    // thread not yet known is measured against the connection time less the slack. Exactly at that
    // limit a text is new, one millisecond earlier it is not.
    const Row rows[] = {
        {"the held text again", at(1, kConnected - 5000), false},
        {"older than the held text", at(1, kConnected - 6000), false},
        {"newer than the held text", at(1, kConnected - 4000), true},
        {"the same text once more", at(1, kConnected - 4000), false},
        {"a thread the baseline missed, long ago", at(3, kConnected - PhoneThreadCursor::kClockSlackMs - 1),
            false},
        {"that thread again, now newer", at(3, kConnected - PhoneThreadCursor::kClockSlackMs), true},
        {"a new thread a little before the connection (clocks disagree)", at(4, kConnected - 1000), true},
        {"a new thread after the connection", at(5, kConnected + 1000), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cursor.admit(row.message, kConnected, kConnected + 2000), row.isNew);
    }
}

// A phone with a wrong clock (or a hostile one) dates a text a year ahead: it is news, but the
// thread's cursor stops at our clock plus the margin, so the thread's later texts are still news,
// and the text's own replays (the daemon holds it as the thread's newest) are not.
TEST(PhoneThreadCursorTest, AFutureDatedTextMovesTheCursorNoFurtherThanNowPlusTheMargin)
{
    constexpr qint64 kYear = 365LL * 86'400'000;
    constexpr qint64 kSlack = PhoneThreadCursor::kClockSlackMs;
    PhoneThreadCursor cursor;
    // Thread 2 starts with a text a year ahead. Storing that date as it is would silence the
    // thread for a year, so the baseline cuts it to the connection time plus the slack.
    cursor.baseline({at(1, kConnected - 5000), at(2, kConnected + kYear)}, kConnected);
    EXPECT_EQ(cursor.newest(2), kConnected + kSlack) << "a held text from the future is bounded as well";

    struct Row
    {
        const char *name;
        PhoneMessage message;
        qint64 now;
        bool isNew;
    };
    // A replay keeps its year-ahead date, which is greater than the bounded newest value, so a
    // comparison with that value alone would admit it again. The refusal also has to survive a
    // genuine later text in the same thread, as the fifth row shows.
    const Row rows[] = {
        {"a text dated a year ahead", at(1, kConnected + kYear), kConnected + 1000, true},
        {"its replay", at(1, kConnected + kYear), kConnected + 2000, false},
        {"its replay a minute later", at(1, kConnected + kYear), kConnected + kSlack + 2000, false},
        {"the thread's next text, after the margin", at(1, kConnected + kSlack + 5000),
            kConnected + kSlack + 5000, true},
        {"the future text's replay once more", at(1, kConnected + kYear), kConnected + kSlack + 6000, false},
        {"the held future text's replay", at(2, kConnected + kYear), kConnected + 7000, false},
        {"a phone a little ahead of us", at(3, kConnected + 20'000), kConnected + 8000, true},
        {"its replay", at(3, kConnected + 20'000), kConnected + 9000, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cursor.admit(row.message, kConnected, row.now), row.isNew);
        // Holds after refused texts too. The dereference relies on the thread still being known
        // after admit, whatever the answer was.
        EXPECT_LE(*cursor.newest(row.message.threadID), row.now + kSlack);
    }
    const PhoneThreadCursor read = PhoneThreadCursor::fromJson(cursor.toJson());
    EXPECT_EQ(read, cursor);
    // admit changes the cursor, so the replay is tried on a copy while the one read back stays
    // const.
    PhoneThreadCursor restarted = read;
    EXPECT_FALSE(restarted.admit(at(2, kConnected + kYear), kConnected + 10'000, kConnected + 10'000))
        << "a replay after a restart";
}

// A phone with a flood of conversations: the memory (and the file) keeps the most recent threads.
TEST(PhoneThreadCursorTest, KeepsABoundedNumberOfTheMostRecentThreads)
{
    PhoneThreadCursor cursor;
    // Three times the limit forces the cursor to forget threads. Dates rise with the thread
    // number, so the highest numbers are the most recent and thread 1 is the first to go.
    constexpr qint64 kThreads = 3 * PhoneThreadCursor::kMaxThreads;
    QList<PhoneMessage> held;
    for (qint64 thread = 1; thread <= kThreads; ++thread)
        held.append(at(thread, kConnected - 10'000'000 + thread));
    cursor.baseline(held, kConnected);
    // In memory the count may exceed the limit by up to a quarter, so trimming need not happen at
    // each new thread. The exact limit holds for the saved form, checked further down.
    EXPECT_LE(cursor.threadCount(), PhoneThreadCursor::kMaxThreads + PhoneThreadCursor::kMaxThreads / 4);
    EXPECT_TRUE(cursor.newest(kThreads).has_value());
    EXPECT_FALSE(cursor.newest(1).has_value());
    for (qint64 thread = kThreads + 1; thread <= 2 * kThreads; ++thread)
        (void)cursor.admit(at(thread, kConnected + thread), kConnected, kConnected + thread);
    EXPECT_LE(cursor.threadCount(), PhoneThreadCursor::kMaxThreads + PhoneThreadCursor::kMaxThreads / 4);
    EXPECT_TRUE(cursor.newest(2 * kThreads).has_value());
    // With its entry gone, thread 1 is treated as unknown and falls back to the comparison with
    // the connection time. Its date lies almost 10,000 seconds before that, far enough to be
    // refused, so forgetting a thread does not bring its old texts back as news.
    EXPECT_FALSE(cursor.admit(at(1, kConnected - 10'000'000 + 1), kConnected, kConnected + 1))
        << "a forgotten thread's replay is older than the connection";
    const PhoneThreadCursor read = PhoneThreadCursor::fromJson(cursor.toJson());
    EXPECT_EQ(read.threadCount(), PhoneThreadCursor::kMaxThreads);
    EXPECT_TRUE(read.newest(2 * kThreads).has_value());

    // A phone that dates a flood of new threads alike (or a clock that holds them all at now plus
    // the margin) is cut to the bound all the same.
    for (qint64 thread = 2 * kThreads + 1; thread <= 3 * kThreads; ++thread)
        (void)cursor.admit(at(thread, kConnected + 86'400'000), kConnected, kConnected);
    // Equal dates give no order to trim by, so a rule that dropped just the threads older than
    // some date would remove none of them here.
    EXPECT_LE(cursor.threadCount(), PhoneThreadCursor::kMaxThreads + PhoneThreadCursor::kMaxThreads / 4);
    EXPECT_EQ(PhoneThreadCursor::fromJson(cursor.toJson()).threadCount(), PhoneThreadCursor::kMaxThreads);
}

TEST(PhoneThreadCursorTest, SurvivesARoundTripAndIgnoresWhatItDidNotWrite)
{
    PhoneThreadCursor cursor;
    // A negative thread id and a date close to 1970 are ordinary values and must come through the
    // text keys of the JSON unchanged.
    cursor.baseline({at(1, 1'700'000'000'123), at(-5, 42)}, kConnected);
    EXPECT_EQ(PhoneThreadCursor::fromJson(cursor.toJson()), cursor);

    // A bad entry is skipped by itself: the text and the null are dropped while thread 7 beside
    // them is kept. An object with no threads reads as an empty cursor.
    const QJsonObject foreign =
        QJsonDocument::fromJson(R"({"threads": {"7": 1000, "x": 5, "8": "late", "9": null}, "other": 1})")
            .object();
    PhoneThreadCursor read = PhoneThreadCursor::fromJson(foreign);
    EXPECT_EQ(read.newest(7), 1000);
    EXPECT_EQ(read.newest(8), std::nullopt);
    EXPECT_EQ(read.newest(9), std::nullopt);
    EXPECT_EQ(PhoneThreadCursor::fromJson(QJsonObject {}), PhoneThreadCursor {});
}

TEST(PhoneThreadTargetTest, RoundTripsAndRefusesOtherConversations)
{
    const PhoneThreadTarget::Thread group {.deviceID = "a1b2_c3", .threadID = 42, .group = true};
    // The sign in the middle tells a group (+) from a single conversation (-), and the slash
    // separates the device from the thread number.
    EXPECT_EQ(PhoneThreadTarget::make(group), "sms;+;a1b2_c3/42");
    EXPECT_EQ(PhoneThreadTarget::parse("sms;+;a1b2_c3/42"), group);
    EXPECT_EQ(PhoneThreadTarget::parse("sms;-;dev/7"),
        (PhoneThreadTarget::Thread {.deviceID = "dev", .threadID = 7, .group = false}));
    // The prefix is compared with case, so SMS is not sms. Both the device and a numeric thread
    // are required: a missing part or an x for the number gives nullopt, and the address is left
    // to whoever handles other conversations.
    for (const char *other : {"iMessage;+;chat42", "SMS;-;+15550100", "sms;-;/7", "sms;-;dev/", "sms;-;dev/x",
             "sms;-;dev", "any;+;room", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(PhoneThreadTarget::parse(other), std::nullopt);
    }
}

TEST(CrossPathEchoesTest, TheSecondPathsCopyInsideTheWindowIsTheEcho)
{
    using Path = CrossPathEchoes::Path;
    const QStringList mia {"+1 555-010-0100", "Mia Stone"};
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(kConnected, Qt::UTC);
    // The window is 120 seconds. The calls below build on one another, each adding to what this
    // object remembers.
    CrossPathEchoes echoes(120.0);
    EXPECT_FALSE(echoes.isEcho(Path::conversation, "running late", mia, start));
    EXPECT_FALSE(echoes.isEcho(Path::conversation, "running late", mia, start.addSecs(1)))
        << "the same path twice is two texts";
    // Text and name are compared with whitespace collapsed and the name's case ignored. One shared
    // name is enough, so the missing number does no harm.
    EXPECT_TRUE(echoes.isEcho(Path::notification, " running  late ", {"mia  stone"}, start.addSecs(2)));
    EXPECT_TRUE(echoes.isEcho(Path::conversation, "running late", mia, start.addSecs(3)))
        << "the notification's copy counts for the conversation too";
    // The last copy came at 3 seconds and this one at 200, a gap of 197 against a window of 120,
    // so it is a new message.
    EXPECT_FALSE(echoes.isEcho(Path::notification, "running late", mia, start.addSecs(200)))
        << "outside the window the memory is gone";
    // An empty text matches nothing, not even an empty one from the other path a second later,
    // since it gives no ground for calling two messages the same.
    EXPECT_FALSE(echoes.isEcho(Path::notification, "", mia, start.addSecs(201)));
    EXPECT_FALSE(echoes.isEcho(Path::conversation, "", mia, start.addSecs(202)));
}

TEST(CrossPathEchoesTest, TheSameWordsFromSomeoneElseAreAnotherMessage)
{
    using Path = CrossPathEchoes::Path;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(kConnected, Qt::UTC);
    struct Row
    {
        const char *name;
        QStringList conversation;
        QStringList notification;
        bool echo;
    };
    // Numbers match across notations, so (555) 777-0000 equals +15557770000. A full number against
    // a name is a mismatch, which keeps a stranger's identical words apart from a VIP's. A short
    // code such as 72000 or an empty list identifies nobody, and then the text alone decides.
    // Digits within a name do not make it a number: Team 1 and Group 1 stay different.
    const Row rows[] = {
        {"someone else's text, then a VIP's notification", {"+1 555-777-0000"}, {"Mia Stone", "Mia Stone"},
            false},
        {"the number in another form", {"(555) 777-0000"}, {"+15557770000"}, true},
        {"a number is not a name", {"+15557770000"}, {"Tom Hale"}, false},
        {"the VIP's name on both", {"+15550100100", "Mia Stone"}, {"Family", "Mia Stone"}, true},
        {"a code: the text alone", {}, {"72000"}, true},
        {"a code from a named sender", {"72000"}, {}, true},
        {"digits inside names are names", {"Team 1"}, {"Group 1"}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new memory per row is needed because all rows use the same words; a shared one would
        // find the copies left by earlier rows.
        CrossPathEchoes echoes(120.0);
        EXPECT_FALSE(echoes.isEcho(Path::conversation, "on my way", row.conversation, start));
        EXPECT_EQ(
            echoes.isEcho(Path::notification, "on my way", row.notification, start.addSecs(5)), row.echo);
    }
}

} // namespace
} // namespace brevane

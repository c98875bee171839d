#include "core/messages/cross_path_echoes.h"
#include "core/messages/phone_thread_cursor.h"
#include "core/messages/phone_thread_target.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace brevane {
namespace {

constexpr qint64 kConnected = 1'800'000'000'000;

PhoneMessage at(qint64 thread, qint64 date)
{
    return PhoneMessage {.body = "x", .addresses = {"+15550100100"}, .date = date, .threadID = thread};
}

TEST(PhoneThreadCursorTest, OnlyTextsNewerThanTheirThreadAreNew)
{
    PhoneThreadCursor cursor;
    cursor.baseline({at(1, kConnected - 5000), at(2, kConnected - 9000), at(1, kConnected - 7000)});
    EXPECT_EQ(cursor.newest(1), kConnected - 5000) << "the newest of a thread wins, in any order";

    struct Row
    {
        const char *name;
        PhoneMessage message;
        bool isNew;
    };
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
        EXPECT_EQ(cursor.admit(row.message, kConnected), row.isNew);
    }
}

TEST(PhoneThreadCursorTest, SurvivesARoundTripAndIgnoresWhatItDidNotWrite)
{
    PhoneThreadCursor cursor;
    cursor.baseline({at(1, 1'700'000'000'123), at(-5, 42)});
    EXPECT_EQ(PhoneThreadCursor::fromJson(cursor.toJson()), cursor);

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
    EXPECT_EQ(PhoneThreadTarget::make(group), "sms;+;a1b2_c3/42");
    EXPECT_EQ(PhoneThreadTarget::parse("sms;+;a1b2_c3/42"), group);
    EXPECT_EQ(PhoneThreadTarget::parse("sms;-;dev/7"),
        (PhoneThreadTarget::Thread {.deviceID = "dev", .threadID = 7, .group = false}));
    for (const char *other : {"iMessage;+;chat42", "SMS;-;+15550100", "sms;-;/7", "sms;-;dev/", "sms;-;dev/x",
             "sms;-;dev", "any;+;room", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(PhoneThreadTarget::parse(other), std::nullopt);
    }
}

TEST(CrossPathEchoesTest, TheSecondPathsCopyInsideTheWindowIsTheEcho)
{
    using Path = CrossPathEchoes::Path;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(kConnected, Qt::UTC);
    CrossPathEchoes echoes(120.0);
    EXPECT_FALSE(echoes.isEcho(Path::conversation, "running late", start));
    EXPECT_FALSE(echoes.isEcho(Path::conversation, "running late", start.addSecs(1)))
        << "the same path twice is two texts";
    EXPECT_TRUE(echoes.isEcho(Path::notification, " running  late ", start.addSecs(2)));
    EXPECT_TRUE(echoes.isEcho(Path::conversation, "running late", start.addSecs(3)))
        << "the notification's copy counts for the conversation too";
    EXPECT_FALSE(echoes.isEcho(Path::notification, "running late", start.addSecs(200)))
        << "outside the window the memory is gone";
    EXPECT_FALSE(echoes.isEcho(Path::notification, "", start.addSecs(201)));
    EXPECT_FALSE(echoes.isEcho(Path::conversation, "", start.addSecs(202)));
}

} // namespace
} // namespace brevane

/*
 * Checks both ways a notification becomes data: decoding a stored record from property list bytes,
 * and following notifications sent live over the session bus. The first test is pure bytes in, map
 * or nothing out. The second runs a small notification server in this process, opens a stream,
 * then starts notify-send once per notification. The stream's handler appends to a list under a
 * mutex, while the test thread pumps its event loop so that the server can answer, and the results
 * are read in the order sent.
 */
#include "platform/notifications/notification_records.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/notification_database.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/tiny_notification_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <mutex>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(NotificationRecordsTest, DecodesBinaryAndXmlPropertyListsAndNothingElse)
{
    const QVariant record =
        NotificationDatabase::record("com.tinyspeck.slackmacgap", "Mia Stone", "hi ü", "sub");
    // The same record in both encodings has to decode to the same map; the ü shows that text
    // beyond ASCII survives each of them.
    for (const QByteArray &bytes :
        {NotificationDatabase::binaryPlist(record), NotificationDatabase::xmlPlist(record)}) {
        const std::optional<QVariant> decoded = NotificationRecords::decodePropertyList(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->toMap().value("app").toString(), "com.tinyspeck.slackmacgap");
        const QVariantMap request = decoded->toMap().value("req").toMap();
        EXPECT_EQ(request.value("titl").toString(), "Mia Stone");
        EXPECT_EQ(request.value("body").toString(), QString::fromUtf8("hi ü"));
        EXPECT_EQ(request.value("subt").toString(), "sub");
    }
    EXPECT_FALSE(NotificationRecords::decodePropertyList(QByteArray()));
    // A NUL inside a string (an XML <string> may carry one) makes the record malformed, not a crash;
    // a NUL inside a key is read up to it.
    QByteArray xml = NotificationDatabase::xmlPlist(record);
    // The length 3 is given because a QByteArray built from the bare literal would end at the NUL.
    // The NUL takes the place of the space after "hi".
    const QByteArray withNulInBody = QByteArray(xml).replace("hi ", QByteArray("hi\0", 3));
    // A replace that matched nothing would leave a valid list, and the check below would then say
    // nothing about NULs.
    ASSERT_NE(withNulInBody, xml);
    EXPECT_FALSE(NotificationRecords::decodePropertyList(withNulInBody));
    // 17 bytes: 5 for the opening tag, 4 for titl, the NUL, the x, and 6 for the closing tag.
    const QByteArray withNulInKey =
        QByteArray(xml).replace("<key>titl</key>", QByteArray("<key>titl\0x</key>", 17));
    ASSERT_NE(withNulInKey, xml);
    const std::optional<QVariant> keyCut = NotificationRecords::decodePropertyList(withNulInKey);
    ASSERT_TRUE(keyCut);
    EXPECT_EQ(keyCut->toMap().value("req").toMap().value("titl").toString(), "Mia Stone");
    // A binary list can declare a key holding a NUL (here in UTF-16), which libplist aborts on: refused.
    EXPECT_FALSE(NotificationRecords::decodePropertyList(QByteArray::fromHex(
        "62706c6973743030d1010263006b0000007a5178080b12000000000000010100000000000000030000000000000000"
        "0000000000000014")));
    EXPECT_FALSE(NotificationRecords::decodePropertyList("not a property list"));
    // A binary property list keeps the trailer that locates its objects at the very end, so the
    // first half alone cannot be read.
    QByteArray cut = NotificationDatabase::binaryPlist(record);
    cut.chop(cut.size() / 2);
    EXPECT_FALSE(NotificationRecords::decodePropertyList(cut));
}

TEST(NotificationRecordsTest, FollowsRealNotifySendCallsOnTheSessionBus)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the harness's private session bus";
    const QString notifySend = QStandardPaths::findExecutable("notify-send");
    ASSERT_FALSE(notifySend.isEmpty()) << "libnotify-bin is in ./dev's packages";
    // Declared before the server, so the lock is let go only after the server has been destroyed.
    const SessionBusLock serverLock(kNotificationServerLock);
    ASSERT_TRUE(serverLock.acquired());
    TinyNotificationServer server(QDBusConnection::sessionBus());
    ASSERT_TRUE(server.start());

    std::mutex mutex;
    QList<MirroredNotification> seen;
    std::unique_ptr<NotificationRecords> records = makeSessionBusNotificationRecords();
    // The handler holds references to the mutex and the list, so both are declared before the
    // stream and outlive it.
    std::unique_ptr<NotificationStream> stream = records->follow([&](const MirroredNotification &n) {
        std::lock_guard lock(mutex);
        seen.append(n);
    });
    ASSERT_TRUE(stream);

    // Each call waits for its process to end before the next starts, which is what lets the checks
    // below use fixed indexes. A timeout returns from this lambda only; the test is marked failed
    // but goes on to the next send.
    const auto send = [&](const QStringList &arguments) {
        QProcess process;
        process.start(notifySend, arguments);
        // The server answers from this thread's event loop.
        ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    // The desktop-entry hint wins over the -a name, giving "slack" and not "Slack"; without the
    // hint, as in the next send, the -a name is the app ID.
    send({"-a", "Slack", "--hint=string:desktop-entry:slack", "Ada Lovelace", "are <b>you</b> there?"});
    send({"-a", "Signal", "Tom Hale", "hello"});
    // Updates in place of the first (the server's id 1), then of one the stream never saw (id 40).
    send({"-a", "Slack", "-r", "1", "--hint=string:desktop-entry:slack", "Ada Lovelace", "2 new messages"});
    send({"-a", "Slack", "-r", "1", "--hint=string:desktop-entry:slack", "Ada Lovelace", "3 new messages"});
    send({"-a", "Slack", "-r", "40", "Tom Hale", "update of something unseen"});
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return seen.size() >= 5;
        },
        10000));
    // Declared last, so it is released before the stream is destroyed at the end of the test.
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen[0].appID, "slack");
    EXPECT_EQ(seen[0].title, "Ada Lovelace");
    EXPECT_EQ(seen[0].body, "are you there?");
    EXPECT_EQ(seen[1].appID, "Signal");
    EXPECT_EQ(seen[1].title, "Tom Hale");
    EXPECT_NE(seen[0].recordID, seen[1].recordID);
    EXPECT_EQ(seen[2].body, "2 new messages");
    // Both updates carry the first notification's record ID, so a replacement is recognised as the
    // same record. The update of id 40 has no earlier record to match and gets an ID of its own.
    EXPECT_EQ(seen[2].recordID, seen[0].recordID);
    EXPECT_EQ(seen[3].recordID, seen[0].recordID);
    EXPECT_NE(seen[4].recordID, seen[0].recordID);
    EXPECT_NE(seen[4].recordID, seen[1].recordID);
}

} // namespace
} // namespace brevane

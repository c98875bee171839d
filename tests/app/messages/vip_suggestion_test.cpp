/*
 * Checks how message senders are ranked as VIP suggestions and how contact names and photos are
 * then added. The fixture writes messages into a database under a temporary home. Tests then call
 * query() with the fixture's clock, contactsPass() on a hand-made list, or load(), which runs on a
 * worker thread and hands its rows to a callback. A load() test joins the worker and then waits
 * for the callback's result before it looks at the rows.
 */
#include "app/messages/vip_suggestion.h"
#include "platform/paths/paths.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/fake_contacts_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"

#include <QFile>

#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

class VIPSuggestionTest : public ::testing::Test
{
protected:
    // `count` messages from `handle` in a chat of style `style`, `daysAgo` days before now.
    void messages(const QString &handle, int count, double daysAgo = 1, int style = 45)
    {
        const qint64 from = db.addHandle(handle);
        const qint64 chat = db.addChat(QStringLiteral("chat-%1").arg(++chats), 1);
        // The chat is given its style after it is added. The default of 45 is counted by the
        // ranking, while 43 stands for a group chat and is left out.
        db.exec(QStringLiteral("UPDATE chat SET style = %1 WHERE ROWID = %2;").arg(style).arg(chat));
        // Dates are stored as nanoseconds counted from 2001-01-01 UTC, which is Unix second
        // 978307200. The Unix milliseconds become seconds, go back daysAgo days of 86400 seconds,
        // lose that offset and are multiplied by 1e9. A call computes one date, so its messages
        // share it.
        const qint64 date =
            qint64((double(now.toMSecsSinceEpoch()) / 1000.0 - daysAgo * 86400.0 - 978307200.0) * 1e9);
        // The inserts run as one transaction, so the batch is committed once instead of once per
        // row.
        QString sql = QStringLiteral("BEGIN;");
        for (int i = 0; i < count; ++i) {
            ++rowID;
            // %1 stands in both statements, and arg() replaces each occurrence of it, so the join
            // row points at the message just inserted. rowID keeps counting across calls, which
            // keeps the keys of a second batch from colliding with the first.
            sql +=
                QStringLiteral("INSERT INTO message (ROWID, text, handle_id, date) VALUES (%1, 'hi', %2, %3);"
                               "INSERT INTO chat_message_join (chat_id, message_id) VALUES (%4, %1);")
                    .arg(rowID)
                    .arg(from)
                    .arg(date)
                    .arg(chat);
        }
        db.exec(sql + QStringLiteral("COMMIT;"));
    }

    // Declared before db because members are built in order: the temporary home is in place when
    // the database path is asked for, and it is removed only after db is gone.
    TempHome home;
    ChatDatabase db {Paths::messagesDatabase()};
    // One instant per test. Message dates and the window passed to query() are measured from it,
    // so a slow run can't push a message across the 90-day edge.
    QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 rowID = 0;
    int chats = 0;
};

TEST_F(VIPSuggestionTest, RanksPeopleOfOneToOneChatsInTheWindow)
{
    // The senders that must be left out have 9, 9, 8 and 8 messages, more than the 5, 4 and 3 of
    // those that stay. If one filter stopped working, its sender would lead the list.
    messages("+15550100", 5);
    messages("mia@example.org", 3);
    messages("+1555010", 4); // 7 digits
    messages("555010", 9); // 6 digits: a short code
    messages("Bank", 9);
    messages("+15550199", 8, 1, 43); // a group chat
    messages("+15550177", 8, 91); // outside 90 days
    LogCapture log;
    EXPECT_EQ(VIPSuggestion::query(15, 90, now),
        (QList<VIPSuggestion> {{"+15550100", 5}, {"+1555010", 4}, {"mia@example.org", 3}}));
    EXPECT_EQ(log.lines(), QStringList {"Brevane: VIP suggestions ranked 3 handle(s) from the last 90 days"});
}

TEST_F(VIPSuggestionTest, DropsExistingVIPsAfterTheDatabaseLimit)
{
    // Counts fall from 30 to 16, so the handles ending in 100 to 114 rank in that order and fill
    // the first 15 places.
    for (int i = 0; i < 15; ++i)
        messages(QStringLiteral("+44207901%1").arg(100 + i), 30 - i);
    QStringList existing;
    for (int i = 0; i < 12; ++i)
        existing << QStringLiteral("0207901%1").arg(100 + i); // the same number without the country code
    // Sixteenth by count, so the limit of 15 cuts it before existing VIPs are taken out. Removing
    // 12 of the 15 leaves those ending in 112, 113 and 114: three rows although five were asked
    // for.
    messages("+15559999", 1);
    std::optional<QList<VIPSuggestion>> result;
    std::thread worker([&] {
        VIPSuggestion::load(5, 90, existing, nullptr, [&](QList<VIPSuggestion> rows) { result = rows; });
    });
    // The worker captures locals by reference, and destroying a thread that was not joined ends
    // the process, so it is joined before an assertion can return.
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_EQ(result->size(), 3) << "the 15 most active held 12 VIPs";
    EXPECT_EQ((*result)[0].handle, "+44207901112");
}

TEST_F(VIPSuggestionTest, ThePhonesPeopleJoinTheRanking)
{
    messages("+15550100100", 4);
    messages("mia@example.org", 2);
    // Counts for the same number are added across both sources, even when it is written
    // differently: 4 from the database and 3 from the phone give 7. The row keeps the database's
    // spelling. The short code is dropped despite its 9, and the last entry matches the existing
    // VIP given without a country code.
    const QList<VIPSuggestion> phone {
        {"+1 555-777-0000", 6}, // only on the phone
        {"(555) 010-0100", 3}, // the database's first, in the phone's format
        {"72000", 9}, // a short code
        {"+15550300300", 1}, // already a VIP
    };
    std::optional<QList<VIPSuggestion>> result;
    std::thread worker([&] {
        VIPSuggestion::load(
            5, 90, {"5550300300"}, nullptr, [&](QList<VIPSuggestion> rows) { result = rows; }, phone);
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result,
        (QList<VIPSuggestion> {{"+15550100100", 7}, {"+1 555-777-0000", 6}, {"mia@example.org", 2}}));
}

TEST_F(VIPSuggestionTest, NothingWithoutADatabaseOrWithAnotherSchema)
{
    // With the file gone the result is an empty list. The log is captured only for the second
    // case, where the file exists but its message table has just a ROWID.
    QFile::remove(db.path());
    EXPECT_EQ(VIPSuggestion::query(5, 90, now), QList<VIPSuggestion>());
    ChatDatabase(db.path(), false).exec("CREATE TABLE message (ROWID INTEGER PRIMARY KEY);");
    LogCapture log;
    EXPECT_EQ(VIPSuggestion::query(5, 90, now), QList<VIPSuggestion>());
    EXPECT_EQ(log.lines(), QStringList {"Brevane: VIP suggestion query failed to prepare"});
}

TEST_F(VIPSuggestionTest, ContactsPassNamesFromTheFirstMatchingContact)
{
    const QByteArray ada = "ada-photo";
    FakeContactsStore contacts;
    // Contact 1 holds the same number as contact 2 and comes first, but has no name, so the search
    // must go past it. Contact 3 repeats contact 2's number and address and must lose to it.
    contacts.setContacts({
        {"1", "", {"+15550100"}, {"nameless@example.org"}, QByteArray("nameless")},
        {"2", "Ada Lovelace", {"(020) 7946-0958", "+1 555 0100"}, {"Ada@Example.org"}, ada},
        {"3", "Ada Twin", {"+15550100"}, {"ada@example.org"}, QByteArray("twin")},
        {"4", "Grace Hopper", {}, {"GRACE@example.org "}, std::nullopt},
    });
    const QList<VIPSuggestion> in {{"ada@EXAMPLE.org", 9}, {"+44 20 7946 0958", 8}, {"+15550100", 7},
        {"grace@example.org", 6}, {"nameless@example.org", 5}, {"+15559999", 4}};
    const QList<VIPSuggestion> expected {
        {"ada@EXAMPLE.org", 9, "Ada Lovelace", ada}, // letter case aside, the first contact wins
        {"+44 20 7946 0958", 8, "Ada Lovelace", ada}, // the same number without the country code
        {"+15550100", 7, "Ada Lovelace", ada}, // a nameless contact gives nothing
        {"grace@example.org", 6}, // addresses are not trimmed
        {"nameless@example.org", 5},
        {"+15559999", 4},
    };
    EXPECT_EQ(VIPSuggestion::contactsPass(in, contacts), expected);

    // When the store fails, the input rows come back unchanged, without names, and the store's
    // message goes to the log.
    contacts.setError(ContactsError {"the address book is gone"});
    LogCapture log;
    EXPECT_EQ(VIPSuggestion::contactsPass(in, contacts), in);
    EXPECT_EQ(
        log.lines(), QStringList {"Brevane: VIP suggestion Contacts pass failed: the address book is gone"});
}

TEST_F(VIPSuggestionTest, LoadReadsContactsOnlyWhenTheStoreAnswersAndThereIsSomeone)
{
    FakeContactsStore contacts;
    contacts.setContacts({{"1", "Mia Wong", {}, {"mia@example.org"}, std::nullopt}});
    const auto load = [&] {
        std::optional<QList<VIPSuggestion>> result;
        std::thread worker([&] {
            VIPSuggestion::load(5, 90, {}, &contacts, [&](QList<VIPSuggestion> rows) { result = rows; });
        });
        worker.join();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns a list. value_or() then gives an empty list if no answer came.
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(QList<VIPSuggestion> {});
    };
    EXPECT_EQ(load(), QList<VIPSuggestion>());
    EXPECT_EQ(contacts.reads(), 0) << "nothing to name";

    messages("mia@example.org", 3);
    // Without access the row still arrives, only without a name, and the store is not read at all.
    contacts.setAccess(ContactsAccess::denied);
    EXPECT_EQ(load(), (QList<VIPSuggestion> {{"mia@example.org", 3}}));
    EXPECT_EQ(contacts.reads(), 0);

    contacts.setAccess(ContactsAccess::authorized);
    EXPECT_EQ(load(), (QList<VIPSuggestion> {{"mia@example.org", 3, "Mia Wong"}}));
    EXPECT_EQ(contacts.reads(), 1);
}

} // namespace
} // namespace brevane

/*
 * Checks the store that withPhoneContacts builds around an address book, using a fake book and
 * vCard files written under a temporary home. One test takes a single store through successive
 * states, so each step starts from the fake settings and files the previous one left. Between
 * calls it changes the fake's error, contacts and access as well as the files on disk, and the
 * answers must follow without the store being rebuilt.
 */
#include "platform/contacts/combined_contacts_store.h"
#include "tests/fakes/fake_contacts_store.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

void write(const QString &path, const QByteArray &text)
{
    // ASSERT_* returns from the enclosing function, so this helper has to return void, and a
    // failure here ends the helper but not the calling test.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
}

TEST(CombinedContactsStoreTest, ThePhonesSyncedContactsComeBesideTheAddressBook)
{
    // Created before the folder is asked for, and checked below, because the test later writes to
    // that folder and deletes it recursively.
    TempHome home;
    const QString folder = phoneContactsFolder();
    EXPECT_TRUE(folder.startsWith(home.path())) << folder.toStdString();
    write(folder + u"/kdeconnect-a1b2/c1.vcf"_s,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mia Stone\r\nTEL;CELL:+1 555-010-0100\r\nEND:VCARD\r\n");
    // A valid card in a sibling folder without the kdeconnect- prefix; the expected size of 2
    // shows it is left out.
    write(folder + u"/other-app/c2.vcf"_s,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Not From The Phone\r\nTEL:+15550999999\r\nEND:VCARD\r\n");

    auto primary = std::make_unique<FakeContactsStore>();
    // Taken before the move below, and usable only while the combined store keeps the fake alive.
    FakeContactsStore *book = primary.get();
    book->setAccess(ContactsAccess::authorized);
    book->setContacts(
        {StoreContact {.id = u"eds-1"_s, .name = u"Tom Hale"_s, .phones = {u"+15550111111"_s}}});
    const std::unique_ptr<ContactsStore> store = withPhoneContacts(std::move(primary));

    ContactsStore::Result result = store->contacts();
    EXPECT_FALSE(result.error.has_value());
    ASSERT_EQ(result.contacts.size(), 2);
    EXPECT_EQ(result.contacts[0].name, u"Tom Hale"_s);
    EXPECT_EQ(result.contacts[1].name, u"Mia Stone"_s);
    EXPECT_EQ(result.contacts[1].phones, QStringList {u"+1 555-010-0100"_s});
    EXPECT_EQ(result.contacts[1].id, u"kdeconnect-a1b2/c1.vcf"_s);

    // The address book failing leaves the phone's contacts; both failing is a failure.
    book->setError(ContactsError {u"no service"_s});
    // Emptied so that the single contact counted below can only be the phone's.
    book->setContacts({});
    result = store->contacts();
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.contacts.size(), 1);
    // Takes away the phone's half, so the address book's error now has to surface.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    result = store->contacts();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->description, u"no service"_s);

    // Without a synced phone the address book alone answers, as before.
    book->setError(std::nullopt);
    book->setAccess(ContactsAccess::denied);
    EXPECT_EQ(store->access(), ContactsAccess::denied);
    // No address book and no synced phone: nothing is there, which is no refusal.
    book->setAccess(ContactsAccess::missing);
    EXPECT_EQ(store->access(), ContactsAccess::missing);
    write(folder + u"/kdeconnect-a1b2/c1.vcf"_s, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mia\r\nEND:VCARD\r\n");
    EXPECT_EQ(store->access(), ContactsAccess::authorized);
}

} // namespace
} // namespace brevane

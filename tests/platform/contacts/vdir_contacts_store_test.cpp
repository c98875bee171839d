/*
 * Runs the vdir store against a folder tree built in a temporary directory, where each book is a
 * subfolder and each contact a .vcf file. One test fills the tree with differing vCard styles and
 * files to be skipped, then compares the whole result in order. The other keeps one store while
 * its root goes from absent to a plain file to an empty folder, so the answers must come from the
 * disk at each call.
 */
#include "platform/contacts/vdir_contacts_store.h"
#include "tests/fakes/fake_contacts_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// 1x1 PNG.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

class VdirContactsStoreTest : public ::testing::Test
{
protected:
    // The path is relative to the root, as in "work/b-ada.vcf", and the same string is the id
    // expected of the contact. Missing book folders are created on the way.
    void write(const QString &relative, const QByteArray &text)
    {
        const QString path = m_dir.filePath(u"contacts/"_s + relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }
    // A subfolder that does not exist until a test creates it, which gives the missing-folder test
    // its starting state.
    QString root() const { return m_dir.path() + u"/contacts"_s; }

    QTemporaryDir m_dir;
};

TEST_F(VdirContactsStoreTest, ReadsEveryBookInNameOrder)
{
    // vCard 3 as a sync tool writes it: CRLF, a folded line, grouped numbers,
    // a structured name only, a base64 photo.
    const QByteArray png64 = kPng.toBase64();
    // The first number is folded after "7946 0": dropping the line break and the one space after
    // it gives "+44 20 7946 0958". The photo is folded the same way after 40 characters. With no
    // FN, the name is built from N, whose parts are family, given, additional and prefix, giving
    // "Lady Ada Lovelace". This file is written first but expected last, so the order cannot come
    // from creation.
    write("work/b-ada.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ada\r\nN:Lovelace;Ada;;Lady;\r\n"
        "item1.TEL;TYPE=CELL:+44 20 7946 0\r\n 958\r\nTEL;TYPE=WORK:(020) 7946-0000\r\n"
        "EMAIL;TYPE=INTERNET:Ada@Example.org\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:"
            + png64.left(40) + "\r\n " + png64.mid(40) + "\r\nEND:VCARD\r\n");
    // vCard 4: LF line ends, a tel: link, a data URL photo.
    write("work/a-grace.vcf",
        "BEGIN:VCARD\nVERSION:4.0\nFN:Grace Hopper\nTEL;VALUE=uri;TYPE=cell:tel:+1-555-0100\n"
        "EMAIL:grace@example.org\nEMAIL:gh@navy.example\nPHOTO:data:image/png;base64,"
            + png64 + "\nEND:VCARD\n");
    // A photo by link is not followed; no handles is still a contact.
    write("home/linked.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Linked "
        "Photo\r\nPHOTO;VALUE=uri:file:///etc/passwd\r\nEND:VCARD\r\n");
    // This file, the broken card and the one in the dot folder must all be absent from the result,
    // without turning the read into an error.
    write("home/notes.txt", "BEGIN:VCARD\r\nFN:Not a card file\r\nEND:VCARD\r\n");
    write("home/broken.vcf", "not a vcard at all");
    write(".status/x.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Sync Status\r\nEND:VCARD\r\n");

    VdirContactsStore store(root());
    EXPECT_EQ(store.access(), ContactsAccess::authorized);
    EXPECT_TRUE(store.hasAddressBooks());
    const ContactsStore::Result result = store.contacts();
    ASSERT_FALSE(result.error.has_value());
    const QList<StoreContact> expected {
        {u"home/linked.vcf"_s, u"Linked Photo"_s, {}, {}, std::nullopt},
        {u"work/a-grace.vcf"_s, u"Grace Hopper"_s, {u"+1-555-0100"_s},
            {u"grace@example.org"_s, u"gh@navy.example"_s}, kPng},
        {u"work/b-ada.vcf"_s, u"Lady Ada Lovelace"_s, {u"+44 20 7946 0958"_s, u"(020) 7946-0000"_s},
            {u"Ada@Example.org"_s}, kPng},
    };
    EXPECT_EQ(result.contacts, expected);
}

TEST_F(VdirContactsStoreTest, AMissingFolderIsMissingAndAFailedRead)
{
    VdirContactsStore store(root());
    EXPECT_EQ(store.access(), ContactsAccess::missing) << "nothing there is no refusal";
    EXPECT_FALSE(store.hasAddressBooks());
    const ContactsStore::Result result = store.contacts();
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->description, u"cannot read the folder "_s + root());
    EXPECT_TRUE(result.contacts.isEmpty());

    // Something there that cannot be read as a folder is a refusal.
    QFile file(root());
    // Creates only the parent, leaving the root's own path free for the plain file opened next.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(root()).path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(store.access(), ContactsAccess::denied);
    // The file has to go first, since mkpath cannot make a folder where a file stands.
    ASSERT_TRUE(file.remove());

    // A folder without books answers, with nobody in it.
    ASSERT_TRUE(QDir().mkpath(root()));
    EXPECT_EQ(store.access(), ContactsAccess::authorized);
    EXPECT_FALSE(store.hasAddressBooks());
    EXPECT_FALSE(store.contacts().error.has_value());
}

} // namespace
} // namespace brevane

/*
 * Checks the VIP list's editing model against a real store in a temporary home, looking at three
 * places: the rows on screen, the JSON file and photos on disk, and the store's change
 * notification. Plain edits reach the store at once but not the file; a pick, the self switch and
 * save() write the whole list. Blank rows are left out of the file while they stay on screen, so
 * row numbers in the list and in the file can differ. Closed pickers are destroyed through the
 * main queue, which has to be drained to see it.
 */
#include "app/messages/contacts_picker_model.h"
#include "app/messages/vip_store.h"
#include "app/prefs/vip_list_model.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_contacts_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/signal_counter.h"
#include "tests/fakes/temp_home.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

class VIPListModelTest : public ::testing::Test
{
protected:
    // Runs while the fixture's members are alive, so work still queued on the main queue finds
    // them.
    void TearDown() override { drainMainQueue(); }

    // Reads the file anew on each call, so it shows what a save wrote, not what the model holds.
    // No file gives an empty array.
    static QJsonArray savedRows()
    {
        QFile file(VIPStore::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(u"contacts"_s).toArray();
    }
    QVariant at(int row, VIPListModel::Role role) const { return m_list.data(m_list.index(row), role); }

    // Members are built in this order: the home comes first because the store's path lies in it,
    // and the list comes last because it refers to the store, the contacts and the queue.
    TempHome m_home;
    NotificationCenter m_notifications;
    int m_changes = 0;
    ObservationToken m_changed = m_notifications.observe(QString::fromLatin1(VIPStore::changedNotification),
        nullptr, [this](const QVariantMap &) { ++m_changes; });
    FakeContactsStore m_contacts;
    SerialQueue m_contactsQueue {QStringLiteral("com.brevane.contacts")};
    VIPStore m_store {m_notifications, std::weak_ptr<UserAlerts> {}};
    VIPListModel m_list {m_store, &m_contacts, &m_contactsQueue};
};

TEST_F(VIPListModelTest, EditsStayInTheStoreUntilSaved)
{
    EXPECT_EQ(m_list.count(), 0);
    m_list.addBlank();
    m_list.addBlank();
    ASSERT_EQ(m_list.count(), 2);
    EXPECT_EQ(at(0, VIPListModel::RemoveLabelRole), u"Remove this VIP"_s);
    EXPECT_EQ(at(0, VIPListModel::DisplayNameRole), u"Unnamed VIP"_s);
    m_list.setName(0, u"Mia Stone"_s);
    m_list.setPhone(0, u"+1 555 0100"_s);
    EXPECT_EQ(at(0, VIPListModel::RemoveLabelRole), u"Remove Mia Stone"_s);
    EXPECT_EQ(m_store.contacts().at(0).name, u"Mia Stone"_s);
    EXPECT_FALSE(QFile::exists(VIPStore::filePath()));
    EXPECT_EQ(m_changes, 0);

    EXPECT_TRUE(m_list.save());
    EXPECT_EQ(m_changes, 1);
    ASSERT_EQ(savedRows().size(), 1) << "the blank row is not written";
    EXPECT_EQ(m_list.count(), 2) << "and stays on screen";
}

TEST_F(VIPListModelTest, APickSavesItsRowAndTheUnsavedEditsOfOthers)
{
    m_list.addBlank();
    m_list.setName(0, u"Tom Hale"_s);
    m_list.setPhone(0, u"tom@example.org"_s);
    // Begins like a JPEG but is not one: it is stored byte for byte and yields no image. The
    // length is passed since the bytes are raw.
    const QByteArray thumbnail("\xff\xd8\xff\xe0jpeg", 8);
    m_list.addPickedContact(u"Ana Ruiz"_s, u"+34 600 000 000"_s, thumbnail);
    m_list.addPickedContact(u"Ana Ruiz"_s, u"ana@example.org"_s, thumbnail);
    m_list.addPickedContact(u"Bo Li"_s, u"+1 555 0199"_s, {});
    ASSERT_EQ(m_list.count(), 4);
    const QJsonArray rows = savedRows();
    // Row 0 is the edit that was never saved by hand; the first pick wrote it along with its own
    // row.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toObject().value(u"name"_s), u"Tom Hale"_s);
    const QString first = rows[1].toObject().value(u"image"_s).toString();
    const QString second = rows[2].toObject().value(u"image"_s).toString();
    EXPECT_NE(first, second) << "each pick has its own copy of the photo";
    EXPECT_FALSE(rows[3].toObject().contains(u"image"_s));
    QFile photo(VIPStore::photosDirectory() + u'/' + first);
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), thumbnail);
    EXPECT_TRUE(at(1, VIPListModel::PhotoRole).value<QImage>().isNull()) << "bytes that are no image";
    EXPECT_TRUE(at(3, VIPListModel::PhotoRole).value<QImage>().isNull());

    // Removing it keeps the photo until the list is saved.
    m_list.remove(1);
    EXPECT_EQ(m_list.count(), 3);
    // The list on disk still names this photo until the save, so deleting it earlier would leave a
    // saved row without its picture.
    EXPECT_TRUE(photo.exists());
    EXPECT_TRUE(m_list.save());
    EXPECT_FALSE(photo.exists());
    EXPECT_TRUE(QFile::exists(VIPStore::photosDirectory() + u'/' + second));
}

TEST_F(VIPListModelTest, TheSelfSwitchSavesAtOnce)
{
    m_list.addPickedContact(u"Me"_s, u"+1 555 0100"_s, {});
    m_list.addBlank(); // unsaved, and not writable yet
    // Taken after the pick, which has announced its own save; the switch must add exactly one
    // more.
    const int before = m_changes;
    m_list.setSelf(0, true);
    EXPECT_EQ(m_changes, before + 1);
    ASSERT_EQ(savedRows().size(), 1);
    EXPECT_EQ(savedRows()[0].toObject().value(u"self"_s), true);
    EXPECT_EQ(at(0, VIPListModel::IsSelfRole), true);
}

// The contacts sheet as the pane drives it: each showing has a picker of its own, whose picks become
// saved rows; Done lets it go.
TEST_F(VIPListModelTest, EachShowingOfTheContactsSheetHasAFreshPickerWhosePicksAreSaved)
{
    // A PNG that really decodes, 6 by 4 so that the row's photo can be told by its size.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray photo;
    QBuffer buffer(&photo);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_contacts.setContacts({{u"a"_s, u"Ana Ruiz"_s, {u"+34 600 000 000"_s}, {u"ana@example.org"_s}, photo},
        {u"b"_s, u"Bo Li"_s, {u"+1 555 0199"_s}, {}, std::nullopt}});
    const SignalCounter showing(
        &m_list, QMetaMethod::fromSignal(&VIPListModel::showingContactsPickerChanged));
    EXPECT_FALSE(m_list.showingContactsPicker());
    EXPECT_EQ(m_list.contactsPicker(), nullptr);

    m_list.showContactsPicker();
    ASSERT_TRUE(m_list.showingContactsPicker());
    // A guarded pointer: it turns null when the picker is destroyed, which is checked after the
    // close.
    QPointer<ContactsPickerModel> first = m_list.contactsPicker();
    ASSERT_NE(first, nullptr);
    m_list.showContactsPicker();
    EXPECT_EQ(m_list.contactsPicker(), first) << "a second press while it shows changes nothing";
    EXPECT_EQ(showing.count(), 1);

    first->start();
    ASSERT_TRUE(waitUntil([&] { return first->state() == ContactsPickerModel::State::ready; }));
    // A copy, since it is used again with the second picker when the first is gone.
    const PickableContact ana = first->contacts().at(0);
    m_list.addBlank(); // an unsaved row, which the pick's save leaves out
    EXPECT_TRUE(first->pick(ana, u"ana@example.org"_s));
    EXPECT_FALSE(first->pick(ana, u"ana@example.org"_s)) << "a handle is picked once per showing";
    EXPECT_TRUE(first->pick(first->contacts().at(1), u"+1 555 0199"_s));
    // The blank row is 0 and the two picks are 1 and 2. In the file the blank one is missing, so
    // Ana's row is 0 there.
    ASSERT_EQ(m_list.count(), 3);
    EXPECT_EQ(m_store.contacts().at(1).name, u"Ana Ruiz"_s);
    EXPECT_EQ(m_store.contacts().at(1).phone, u"ana@example.org"_s);
    QJsonArray rows = savedRows();
    ASSERT_EQ(rows.size(), 2) << "each pick saves the whole list at once";
    QFile saved(VIPStore::photosDirectory() + u'/' + rows[0].toObject().value(u"image"_s).toString());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), photo);
    EXPECT_EQ(at(1, VIPListModel::PhotoRole).value<QImage>().size(), QSize(6, 4)) << "the row shows it";
    EXPECT_FALSE(rows[1].toObject().contains(u"image"_s));

    m_list.closeContactsPicker();
    EXPECT_FALSE(m_list.showingContactsPicker());
    EXPECT_EQ(m_list.contactsPicker(), nullptr);
    // One change for opening and one for closing; closing again below adds none.
    EXPECT_EQ(showing.count(), 2);
    drainMainQueue();
    EXPECT_EQ(first, nullptr) << "the closed sheet's picker is gone";
    m_list.closeContactsPicker();
    EXPECT_EQ(showing.count(), 2);

    // The next showing starts over: its picker knows nothing of the last one's picks and does not
    // consult the list, so a handle that is already a VIP is added again.
    m_list.showContactsPicker();
    ContactsPickerModel *second = m_list.contactsPicker();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->state(), ContactsPickerModel::State::unknown);
    second->start();
    ASSERT_TRUE(waitUntil([&] { return second->state() == ContactsPickerModel::State::ready; }));
    EXPECT_FALSE(second->isAdded(ana, u"ana@example.org"_s));
    EXPECT_TRUE(second->pick(ana, u"ana@example.org"_s));
    // Blank row plus three picks on screen, three picks in the file.
    EXPECT_EQ(m_list.count(), 4);
    EXPECT_EQ(savedRows().size(), 3);
}

} // namespace
} // namespace brevane

/*
 * Drives the contacts picker's model against an in-memory store, from the first read to the last
 * pick. A start reads the store on a serial queue, and the outcome reaches the model later, so
 * tests wait for the state to settle before they look at the list. The fixture's tests share one
 * set of five contacts and one record of picks; the row test takes its model from the rig instead,
 * and reads it through item model roles. The last test closes the picker while a read is still
 * held.
 */
#include "app/messages/contacts_picker_model.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "tests/app/messages/contacts_picker_rig.h"
#include "tests/fakes/fake_contacts_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"

#include <semaphore>

#include <gtest/gtest.h>

namespace brevane {

// Lives in the contact's own namespace because GoogleTest finds it by argument-dependent lookup;
// inside the unnamed namespace below it would not be found. The thumbnail is not printed, so two
// contacts that differ in nothing else look alike in a failure message.
inline void PrintTo(const PickableContact &contact, std::ostream *out)
{
    *out << '{' << contact.id.toStdString() << ", " << contact.name.toStdString() << ", ["
         << contact.handles.join(QLatin1Char('|')).toStdString() << "]}";
}

namespace {

using namespace Qt::StringLiterals;

class ContactsPickerModelTest : public ::testing::Test
{
protected:
    ContactsPickerModelTest()
    {
        // Grace comes before Ada, so a list in store order fails the tests. Of the five, "a", "e"
        // and "b" have both a name and a handle and should be listed, in that order.
        store.setContacts({
            {"b", "Grace Hopper", {"+1 (555) 010-0200"}, {"grace@example.org"}, std::nullopt},
            {"a", "Ada Lovelace", {"+44 20 7946 0958", "+1 (555) 010-0100"}, {"Ada@Example.org"},
                QByteArray("ada")},
            {"c", "", {"+15550300"}, {}, std::nullopt}, // no name
            {"d", "Only A Name", {}, {}, std::nullopt}, // no handle
            {"e", "Ada Twin", {"+1 (555) 010-0100"}, {}, std::nullopt}, // shares Ada's number
        });
    }

    // Makes a fresh model for each call, while the picks of all such models land in the fixture's
    // one list. The wait relies on start() leaving the unknown state before it returns, since
    // unknown would also end it. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<ContactsPickerModel> started()
    {
        auto model = std::make_unique<ContactsPickerModel>(
            &store, &queue, [this](auto &name, auto &handle, auto &thumbnail) {
                picks.append({name, handle, thumbnail});
            });
        model->start();
        EXPECT_TRUE(waitUntil([&] { return model->state() != ContactsPickerModel::State::loading; }));
        return model;
    }

    static QStringList ids(const QList<PickableContact> &contacts)
    {
        QStringList out;
        for (const PickableContact &contact : contacts)
            out << contact.id;
        return out;
    }

    FakeContactsStore store;
    SerialQueue queue {QStringLiteral("com.brevane.contacts")};
    QList<PickedHandle> picks;
};

TEST_F(ContactsPickerModelTest, ListsPeopleWithANameAndAHandleByName)
{
    ContactsPickerModel model(&store, &queue, {});
    // Two changes are expected: unknown to loading, then loading to ready.
    int states = 0;
    QObject::connect(&model, &ContactsPickerModel::stateChanged, [&] { ++states; });
    EXPECT_EQ(model.state(), ContactsPickerModel::State::unknown);
    model.start();
    EXPECT_EQ(model.state(), ContactsPickerModel::State::loading);
    ASSERT_TRUE(waitUntil([&] { return model.state() == ContactsPickerModel::State::ready; }));
    EXPECT_EQ(states, 2);
    // Phones come before emails, each in the store's order and spelling. "Ada Lovelace" sorts
    // before "Ada Twin", and "c" and "d" are gone.
    const QList<PickableContact> expected {
        {"a", "Ada Lovelace", {"+44 20 7946 0958", "+1 (555) 010-0100", "Ada@Example.org"},
            QByteArray("ada")},
        {"e", "Ada Twin", {"+1 (555) 010-0100"}, std::nullopt},
        {"b", "Grace Hopper", {"+1 (555) 010-0200", "grace@example.org"}, std::nullopt},
    };
    EXPECT_EQ(model.contacts(), expected);
    EXPECT_EQ(model.filtered(), expected);
}

TEST_F(ContactsPickerModelTest, NoAccessOrAFailedReadIsDeniedAndNoAddressBookIsMissing)
{
    // A store that does not answer is never read; one with nothing to read is no refusal.
    store.setAccess(ContactsAccess::denied);
    // The model is a temporary that is destroyed at the end of the statement, so each access
    // setting is tried on a new one.
    EXPECT_EQ(started()->state(), ContactsPickerModel::State::denied);
    store.setAccess(ContactsAccess::missing);
    EXPECT_EQ(started()->state(), ContactsPickerModel::State::missing);
    // A null store gives the same state as a missing address book, and does so before start()
    // returns, as no wait follows.
    ContactsPickerModel none(nullptr, &queue, {});
    none.start();
    EXPECT_EQ(none.state(), ContactsPickerModel::State::missing);
    // Counts over both models that had the store: neither refusal got as far as a read.
    EXPECT_EQ(store.reads(), 0);

    // A failed read after a good one keeps the list it had.
    store.setAccess(ContactsAccess::authorized);
    const std::unique_ptr<ContactsPickerModel> model = started();
    ASSERT_EQ(model->state(), ContactsPickerModel::State::ready);
    store.setError(ContactsError {"cannot read the folder /x"});
    // Created after the good read, so the exact comparison below covers the log of the second
    // start alone.
    LogCapture log;
    model->start();
    ASSERT_TRUE(waitUntil([&] { return model->state() == ContactsPickerModel::State::denied; }));
    EXPECT_EQ(log.lines(), QStringList {"Brevane: Contacts fetch failed: cannot read the folder /x"});
    EXPECT_EQ(model->contacts().size(), 3);
}

TEST_F(ContactsPickerModelTest, SearchMatchesNamesAndHandlesAsShown)
{
    const std::unique_ptr<ContactsPickerModel> model = started();
    // The expected ids are in name order, so each case checks the order as well as the match.
    // "(555) 010-01" finds the shared 010-0100 of "a" and "e" but not Grace's 010-0200.
    const struct
    {
        QString search;
        QStringList ids;
    } cases[] = {
        {"", {"a", "e", "b"}},
        {"ada", {"a", "e"}},
        {" \tADA  ", {"a", "e"}}, // spaces and tabs around, any letter case
        {"ada\n", {}}, // a line break is no blank
        {"example.org", {"a", "b"}},
        {"(555) 010-01", {"a", "e"}}, // the number as shown
        {"5550100", {}}, // digits alone do not find a formatted number
        {"twin", {"e"}},
    };
    for (const auto &c : cases) {
        model->setSearch(c.search);
        EXPECT_EQ(ids(model->filtered()), c.ids) << c.search.toStdString();
    }
    // The blanks around the search are ignored for matching but kept in the message, which quotes
    // the text as typed.
    model->setSearch(" zed ");
    EXPECT_EQ(model->emptyText(), "No matches for “ zed ”.");

    // One contact without a handle leaves an empty list. That is still ready, not missing, and
    // with no search set the message is a different one.
    store.setContacts({{"d", "Only A Name", {}, {}, std::nullopt}});
    const std::unique_ptr<ContactsPickerModel> nobody = started();
    EXPECT_EQ(nobody->state(), ContactsPickerModel::State::ready);
    EXPECT_EQ(nobody->emptyText(), "No contacts with a phone or email found.");
}

TEST_F(ContactsPickerModelTest, EachHandleIsPickedOnce)
{
    const std::unique_ptr<ContactsPickerModel> model = started();
    // Copies taken by place in the name order: 0 is "a", 1 is "e".
    const PickableContact ada = model->contacts().at(0);
    const PickableContact twin = model->contacts().at(1);
    const QString shared = "+1 (555) 010-0100";

    EXPECT_TRUE(model->pick(ada, shared));
    EXPECT_FALSE(model->pick(ada, shared));
    EXPECT_TRUE(model->isAdded(ada, shared));
    EXPECT_FALSE(model->isAdded(ada, "Ada@Example.org"));
    // The same number under another contact is its own line.
    EXPECT_FALSE(model->isAdded(twin, shared));
    EXPECT_TRUE(model->pick(twin, shared));
    // Three calls to pick gave two entries: the refused one never reached the callback.
    EXPECT_EQ(picks,
        (QList<PickedHandle> {
            {"Ada Lovelace", shared, QByteArray("ada")}, {"Ada Twin", shared, std::nullopt}}));

    // A new showing starts with nothing added.
    EXPECT_FALSE(started()->isAdded(ada, shared));
}

TEST(ContactsPickerRowsTest, RowsHandTheViewFinishedTextsAndPhotosThatDecode)
{
    ContactsPickerRig rig;
    ContactsPickerModel &model = rig.model;
    model.start();
    ASSERT_TRUE(waitUntil([&] { return model.state() == ContactsPickerModel::State::ready; }));
    // Keeps Ada Lovelace and also Adam Smith, whose first name starts with the same three letters.
    model.setSearch(u"ada"_s);
    ASSERT_EQ(model.rowCount(), 2);
    // Reads one handle's map through the role, as a view would. Both numbers must be in range,
    // since at() does not allow for a missing entry.
    const auto line = [&](int row, int handle) {
        return model.data(model.index(row), ContactsPickerModel::HandlesRole).toList().at(handle).toMap();
    };
    const QVariantMap fresh {{u"text"_s, u"+1 (555) 010-0100"_s}, {u"added"_s, false},
        {u"toolTip"_s, u"Add Ada Lovelace (+1 (555) 010-0100) as a VIP"_s},
        {u"accessibleName"_s, u"Add Ada Lovelace, +1 (555) 010-0100, as a VIP"_s}};
    EXPECT_EQ(line(0, 1), fresh);

    // Counts from here on, so one accepted and one refused pick should give a single change.
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    EXPECT_TRUE(model.pick(0, 1));
    EXPECT_FALSE(model.pick(0, 1)) << "a handle is picked once";
    const QVariantMap added {{u"text"_s, u"+1 (555) 010-0100"_s}, {u"added"_s, true},
        {u"toolTip"_s, u"Added"_s}, {u"accessibleName"_s, u"Ada Lovelace, +1 (555) 010-0100, added"_s}};
    EXPECT_EQ(line(0, 1), added);
    EXPECT_EQ(changes, 1);
    // people() encodes the photo again on each call, so this comparison relies on the same image
    // giving the same PNG bytes.
    EXPECT_EQ(rig.picks,
        (QList<PickedHandle> {
            {u"Ada Lovelace"_s, u"+1 (555) 010-0100"_s, ContactsPickerRig::people()[0].thumbnail}}));
    // Out of range: nothing picked.
    for (const auto &[row, handle] : {std::pair {2, 0}, {-1, 0}, {0, 3}, {1, -1}})
        EXPECT_FALSE(model.pick(row, handle)) << row << ',' << handle;
    // With two rows, row 2 is one past the end, and handle 3 is one past Ada's three. The count is
    // still that of the single pick above.
    EXPECT_EQ(rig.picks.size(), 1);

    // A photo that decodes is drawn; bytes that are no image are as no photo at all.
    model.setSearch({});
    // Keyed by name, which works because the four names differ. Grace has thumbnail bytes, but
    // they are no image, so she is expected to be false like the two without any.
    QMap<QString, bool> photos;
    for (int row = 0; row < model.rowCount(); ++row) {
        photos[model.data(model.index(row), ContactsPickerModel::NameRole).toString()] =
            !model.data(model.index(row), ContactsPickerModel::PhotoRole).value<QImage>().isNull();
    }
    EXPECT_EQ(photos,
        (QMap<QString, bool> {{u"Ada Lovelace"_s, true}, {u"Adam Smith"_s, false}, {u"Alan Turing"_s, false},
            {u"Grace Hopper"_s, false}}));
}

TEST_F(ContactsPickerModelTest, AReadThatEndsAfterThePickerClosedIsDropped)
{
    // The read is held on the shared queue until the picker has gone.
    std::binary_semaphore gate(0);
    store.setOnRead([&gate] { gate.acquire(); });
    auto model = std::make_unique<ContactsPickerModel>(&store, &queue, ContactsPickerModel::PickHandler {});
    model->start();
    // The gate is still shut here, so the model's destructor must not wait for the read; if it
    // did, the release below would never be reached.
    model.reset();
    gate.release();
    // The queue is serial, so this empty block runs after the held read has ended.
    queue.sync([] {});
    ASSERT_EQ(store.reads(), 1);
    // Draining the main queue gives a late result its chance to arrive, with the model already
    // gone.
    EXPECT_TRUE(waitUntil([] { return MainQueue::pendingCountForTesting() == 0; }));
}

} // namespace
} // namespace brevane

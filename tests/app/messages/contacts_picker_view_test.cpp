/*
 * Loads the picker's view from small QML documents and checks what it shows for each state of its
 * model. The rig supplies the model, the permissions and the store; tests change the store or the
 * search, then look items up by object name. Hiding and showing the view again makes it start its
 * model anew, which is how one test walks through several states. Input is not simulated here: a
 * button's signal is invoked directly.
 */
#include "tests/app/messages/contacts_picker_rig.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_url_opener.h"

#include <QQuickWindow>

#include <semaphore>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The picker is the root here, so it takes the rig's model and permissions itself; in the embedded
// document the page takes them and hands them on.
constexpr char kSheet[] = "import QtQuick\nimport Brevane\nContactsPickerView {}\n";
// Inside a page that gives it 300 × 200.
constexpr char kEmbedded[] = R"(import QtQuick
import Brevane
Item {
    required property ContactsPickerModel model
    required property PermissionsModel permissions
    width: 300
    height: 200
    ContactsPickerView {
        objectName: "picker"
        anchors.fill: parent
        embedded: true
        model: parent.model
        permissions: parent.permissions
    }
}
)";

// Accepts a null root and returns null when nothing has the name, so lookups can be nested. The
// root itself is not searched, and neither are items that hang in the item tree alone.
QQuickItem *child(QQuickItem *root, const QString &name)
{
    return root ? root->findChild<QQuickItem *>(name) : nullptr;
}

// A missing item counts as not shown, so a check for false accepts an item that is hidden as well
// as one that was never created. Visibility includes the parents': an item on a hidden page is not
// shown.
bool shown(QQuickItem *item)
{
    return item && item->isVisible();
}

// Every visible text in the item, in tree order.
QStringList texts(QQuickItem *item)
{
    QStringList out;
    // A hidden item ends the walk for its whole branch.
    if (!item || !item->isVisible())
        return out;
    // An item counts as text when it has a non-empty text property and a font property as well; a
    // text property alone is not enough.
    if (const QVariant text = item->property("text");
        text.isValid() && !text.toString().isEmpty() && item->metaObject()->indexOfProperty("font") >= 0)
        out << text.toString();
    for (QQuickItem *each : item->childItems())
        out << texts(each);
    return out;
}

TEST(ContactsPickerViewTest, ASheetHasTheHeaderAndAFixedSizeAnEmbeddedPickerNeither)
{
    const struct
    {
        const char *document;
        bool header;
        QSizeF size;
    } cases[] = {
        {kSheet, true, {420, 480}},
        {kEmbedded, false, {300, 200}},
    };
    // Each document gets its own rig, so no state is carried from one case to the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        ContactsPickerRig rig;
        QQuickItem *root = rig.load(c.document);
        ASSERT_NE(root, nullptr) << rig.qml.errors().toStdString();
        // The embedded document names its picker, which is then found below the page. The sheet
        // has no such child, so the root is the picker.
        QQuickItem *picker = child(root, u"picker"_s) ? child(root, u"picker"_s) : root;
        // The sheet brings its own 420 × 480, while the embedded picker fills its page's 300 ×
        // 200.
        EXPECT_EQ(picker->size(), c.size);
        EXPECT_EQ(shown(child(picker, u"pickerHeader"_s)), c.header);
        EXPECT_EQ(shown(child(picker, u"doneButton"_s)), c.header);
        if (c.header) {
            EXPECT_TRUE(texts(child(picker, u"pickerHeader"_s)).contains(u"Add VIPs from Contacts"_s));
        }
    }
}

TEST(ContactsPickerViewTest, EachStateShowsItsPage)
{
    ContactsPickerRig rig;
    // The read waits until the test has seen the loading page.
    std::binary_semaphore release(0);
    // The hook holds the read away from the test's thread, so load() can return and the loading
    // page can be examined meanwhile.
    rig.store.setOnRead([&] { release.acquire(); });
    QQuickItem *view = rig.load(kSheet);
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    EXPECT_EQ(rig.model.state(), ContactsPickerModel::State::loading) << "the view starts its model";
    EXPECT_TRUE(shown(child(view, u"pickerWaiting"_s)));
    EXPECT_TRUE(texts(view).contains(u"Loading contacts…"_s));
    EXPECT_FALSE(shown(child(view, u"pickerReady"_s)));
    release.release();
    ASSERT_TRUE(waitUntil([&] { return rig.model.state() == ContactsPickerModel::State::ready; }));
    EXPECT_FALSE(shown(child(view, u"pickerWaiting"_s)));
    EXPECT_TRUE(shown(child(view, u"pickerReady"_s)));
    EXPECT_TRUE(shown(child(view, u"contactList"_s)));
    EXPECT_TRUE(texts(view).contains(
        u"Click a number or email to add it as a VIP. Photos come along automatically."_s));

    // Nobody matches: the text says so, with the search as typed.
    rig.model.setSearch(u" zed"_s);
    // The search is applied in the model and the bindings follow within the call, so no wait is
    // needed before these checks.
    EXPECT_FALSE(shown(child(view, u"contactList"_s)));
    EXPECT_TRUE(shown(child(view, u"emptyText"_s)));
    EXPECT_EQ(child(view, u"emptyText"_s)->property("text").toString(), u"No matches for “ zed”."_s);

    // A later showing that cannot read: the no-access page, whose button opens the address books' folder.
    rig.store.setOnRead({});
    rig.store.setAccess(ContactsAccess::denied);
    // The access has to be changed before this pair of calls, because it is the showing that
    // starts the model again. The denied state is then there without a wait.
    view->setVisible(false);
    view->setVisible(true);
    EXPECT_EQ(rig.model.state(), ContactsPickerModel::State::denied);
    EXPECT_FALSE(shown(child(view, u"pickerReady"_s)));
    ASSERT_TRUE(shown(child(view, u"pickerDenied"_s)));
    const QStringList denied = texts(child(view, u"pickerDenied"_s));
    EXPECT_TRUE(denied.contains(u"Brevane doesn't have Contacts access"_s))
        << denied.join(u'\n').toStdString();
    ASSERT_TRUE(QDir().mkpath(defaultContactsFolder()));
    // Emitting the signal by name needs no mouse or exposed window. The rig's opener records the
    // URL, which is compared below.
    QMetaObject::invokeMethod(child(view, u"openSettingsButton"_s), "clicked");
    EXPECT_EQ(rig.opener.opened(), QList<QUrl> {QUrl::fromLocalFile(defaultContactsFolder())});

    // No address book at all is said as such, with nothing to turn on.
    rig.store.setAccess(ContactsAccess::missing);
    // The missing state shares the denied page's item, so the title and the absent button are what
    // tell the two apart.
    view->setVisible(false);
    view->setVisible(true);
    ASSERT_TRUE(shown(child(view, u"pickerDenied"_s)));
    EXPECT_EQ(child(view, u"pickerDeniedTitle"_s)->property("text").toString(), u"No address books found"_s);
    EXPECT_FALSE(shown(child(view, u"openSettingsButton"_s)));
}

TEST(ContactsPickerViewTest, RowsShowThePhotoOrThePlaceholderAndOneLinePerHandle)
{
    ContactsPickerRig rig;
    QQuickItem *view = rig.load(kSheet);
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return rig.model.state() == ContactsPickerModel::State::ready; }));
    // The letter occurs in all four names, so the search is active and yet drops nobody.
    rig.model.setSearch(u"a"_s);
    auto *list = child(view, u"contactList"_s);
    ASSERT_NE(list, nullptr);
    // A ready model does not yet mean that the list has taken up its rows, so its count is awaited
    // separately.
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 4; }));
    // By name: Ada, Adam, Alan, Grace; the first has a photo that decodes, the last one that does not.
    QMap<QString, bool> photos;
    QMap<QString, QStringList> lines;
    // The content item can hold children that are not rows. Those give an empty name and are
    // skipped.
    for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
        const QString name = row->property("name").toString();
        if (name.isEmpty())
            continue;
        photos[name] = child(row, u"contactAvatar"_s)->property("hasImage").toBool();
        // A plain lookup by name would miss these lines, since they come from a repeater; the
        // rig's helper walks the item tree.
        for (QQuickItem *line : handleLinesOf(row))
            lines[name] << texts(line).constLast(); // after the symbol's glyph
    }
    EXPECT_EQ(photos,
        (QMap<QString, bool> {{u"Ada Lovelace"_s, true}, {u"Adam Smith"_s, false}, {u"Alan Turing"_s, false},
            {u"Grace Hopper"_s, false}}));
    // Both phones come first and the email last, as in the model.
    EXPECT_EQ(lines.value(u"Ada Lovelace"_s),
        (QStringList {u"+44 20 7946 0958"_s, u"+1 (555) 010-0100"_s, u"ada@example.org"_s}));
}

} // namespace
} // namespace brevane

/*
 * Plays one person's visit to the Text VIPs pane on a real X11 display, with xdotool moving the
 * pointer and typing. The window, the list model, the VIP store and the screens are the real ones;
 * contacts, clock, alerts and URL opener are fakes. Input arrives asynchronously from another
 * process, so an action is followed by a wait for its effect before the next one starts. The steps
 * build on each other: the search finds the line, the click adds the row, and Return closes the
 * sheet.
 */
#include "app/base/app_context.h"
#include "app/base/permissions_model.h"
#include "app/cards/settings_model.h"
#include "app/messages/contacts_picker_model.h"
#include "app/messages/vip_store.h"
#include "app/prefs/preferences_window.h"
#include "app/prefs/prefs_feature.h"
#include "platform/screens/screens_qt.h"
#include "tests/app/messages/contacts_picker_rig.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/frame_settle.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/x11_session.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

void drive(const QStringList &arguments)
{
    // execute() blocks until xdotool has exited, but the events it sent still have to reach the
    // window.
    EXPECT_EQ(QProcess::execute(u"xdotool"_s, arguments), 0) << arguments.join(u' ').toStdString();
}

// Moves the pointer to the middle of `item` once it has come to rest on the screen, and clicks.
void clickOn(QQuickWindow &window, QQuickItem *item)
{
    ASSERT_NE(item, nullptr);
    QPoint at;
    // The position is taken only once it holds still over frames, since a click aimed during an
    // animation would land beside the item.
    ASSERT_TRUE(settleAcrossFrames<QPoint>(
        window, [&] { return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint(); },
        at, X11Session::kWaitMs));
    drive({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
}

// The sheet's line of `handle`, among those on screen.
QQuickItem *lineOf(QQuickItem *picker, const QString &handle)
{
    // A line can exist while hidden, so visibility is tested before the handle is compared.
    for (QQuickItem *line : handleLinesOf(picker)) {
        if (line->isVisible() && line->property("entry").toMap().value(u"text"_s) == handle)
            return line;
    }
    return nullptr;
}

// A person on the Text VIPs pane presses "Add from Contacts…", types a name into the sheet, clicks
// one of that person's numbers, sees the new row in the list behind the sheet and leaves with Return.
void pickFromTheSheet()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    NotificationCenter notifications;
    ManualScheduler scheduler;
    RecordingAlerts alerts;
    RecordingUrlOpener opener;
    AppContext context(scheduler, defaults, notifications);
    context.screens = std::make_unique<QtScreens>();
    SettingsModel settings(defaults, notifications);
    // No alerts object: the weak pointer is empty, so the store has nobody to report to.
    VIPStore vips(notifications, std::weak_ptr<UserAlerts> {});
    FakeContactsStore contacts;
    contacts.setContacts(ContactsPickerRig::people());
    PermissionsModel permissions(scheduler, defaults, alerts, opener, [] { return 0; }, {});
    PreferencesModel::Inputs inputs;
    inputs.settings = &settings;
    inputs.defaults = &defaults;
    inputs.notifications = &notifications;
    inputs.scheduler = &scheduler;
    inputs.screens = context.screens.get();
    inputs.vips = &vips;
    inputs.contacts = &contacts;
    inputs.contactsQueue = context.contactsQueue.get();
    inputs.permissions = &permissions;
    PrefsFeature prefs(context, inputs, {});

    // Requested before the window opens, so that it comes up on this pane.
    settings.setRequestedPrefsPane(u"textVIPs"_s);
    prefs.openPreferences();
    QQuickView *window = prefs.preferencesWindow().window();
    ASSERT_NE(window, nullptr);
    // Keys typed by xdotool go to the active window, so exposure alone is not enough.
    ASSERT_TRUE(waitUntil([&] { return window->isExposed() && window->isActive(); }, X11Session::kWaitMs));
    VIPListModel &list = *prefs.preferences().textVIPs();
    QQuickItem *pane = window->rootObject();

    clickOn(*window, child(pane, "addFromContacts"));
    ASSERT_TRUE(waitUntil([&] { return list.showingContactsPicker(); }, X11Session::kWaitMs));
    QQuickItem *picker = child(window->contentItem(), "contactsPicker");
    ASSERT_NE(picker, nullptr);
    ContactsPickerModel &model = *list.contactsPicker();
    // The sheet can show before its contacts are loaded; until then there is nothing to search.
    ASSERT_TRUE(waitUntil([&] { return model.state() == ContactsPickerModel::State::ready; }));
    QQuickItem *field = child(picker, "searchField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, X11Session::kWaitMs))
        << "typing goes to the sheet's search at once";

    drive({u"type"_s, u"--delay"_s, u"40"_s, u"ada"_s});
    ASSERT_TRUE(waitUntil([&] { return model.search() == u"ada"_s; }, X11Session::kWaitMs))
        << model.search().toStdString();
    QQuickItem *line = nullptr;
    // The assignment inside the condition keeps the line that was found for the click and the
    // check after it.
    ASSERT_TRUE(waitUntil(
        [&] { return (line = lineOf(picker, u"+1 (555) 010-0100"_s)) != nullptr; }, X11Session::kWaitMs));
    clickOn(*window, line);
    ASSERT_TRUE(waitUntil([&] { return list.count() == 1; }, X11Session::kWaitMs));
    EXPECT_FALSE(line->isEnabled()) << "the picked line is marked as added";
    EXPECT_TRUE(list.showingContactsPicker()) << "the sheet stays open after a pick";
    QQuickItem *name = child(pane, "vipName");
    QQuickItem *handle = child(pane, "vipHandle");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->property("text"), u"Ada Lovelace"_s);
    EXPECT_EQ(handle->property("text"), u"+1 (555) 010-0100"_s);
    // Read back through the static loader rather than from `vips`, which would also hold an
    // unsaved row.
    EXPECT_EQ(VIPStore::loadContacts({}).size(), 1) << "the pick is saved at once";
    ASSERT_TRUE(vips.contacts().at(0).imageFilename.has_value()) << "with the contact's photo";

    // Clicks on the pane behind the sheet do nothing while it shows.
    clickOn(*window, child(pane, "addPerson"));
    (void)waitUntil([] { return false; }, 300);
    // The press on "addPerson" would have made this 2. Nothing signals a click that is ignored,
    // hence the fixed 300 ms before the check.
    EXPECT_EQ(list.count(), 1);

    drive({u"key"_s, u"Return"_s});
    EXPECT_TRUE(waitUntil([&] { return !list.showingContactsPicker(); }, X11Session::kWaitMs));
    EXPECT_TRUE(waitUntil(
        [&] {
            // A plain processEvents() leaves deferred deletions pending, so they are delivered by
            // hand; without this the closed sheet could stay in the item tree until the wait runs
            // out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return child(window->contentItem(), "contactsPicker") == nullptr;
        },
        X11Session::kWaitMs))
        << "Done closes the sheet";
    EXPECT_EQ(list.count(), 1);
}

TEST(TextVIPsContactsSheetX11Test, APersonSearchesThePickerSheetAndPicksANumberIntoTheList)
{
    // xdotool is named as a program the run needs.
    runOnAnX11Display(pickFromTheSheet, {u"xdotool"_s});
}

} // namespace
} // namespace brevane

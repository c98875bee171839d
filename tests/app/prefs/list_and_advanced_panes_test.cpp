// The Text VIPs, Email VIPs, AI, Advanced, Recent Notifications and About panes loaded offscreen over
// real stores in a temporary home (a fake keyring), checked for what they show and write.

#include "app/base/keychain.h"
#include "app/cards/history_store.h"
#include "app/mail/email_store.h"
#include "app/messages/ai_store.h"
#include "app/messages/contacts_picker_model.h"
#include "app/messages/vip_store.h"
#include "app/prefs/advanced_pane_model.h"
#include "core/cards/activity_item.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/notifications/notification_center.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/fakes/fake_contacts_store.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/recording_clipboard.h"
#include "tests/fakes/temp_home.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The stores handed over here are the ones the panes edit, so a test can type into a control and
// then look at the store, the file or the keyring behind it. Models are reached through rig.prefs,
// after load() or make().
struct ListPanesTest : ::testing::Test
{
    void SetUp() override
    {
        rig.inputs.vips = &vips;
        rig.inputs.contacts = &contacts;
        rig.inputs.contactsQueue = &contactsQueue;
        rig.inputs.aiStore = &ai;
        rig.inputs.emailStore = &email;
        rig.inputs.history = &history;
        rig.inputs.keychain = &keychain;
    }
    // Runs before the members are destroyed, so work still queued for the main thread finds its
    // stores and models alive.
    void TearDown() override { drainMainQueue(); }

    // Replaces the view the helpers below search, so a test may load one pane after another. The
    // width matters to the contacts sheet test, which works out the sheet's position from 560.
    QQuickItem *load(const char *pane)
    {
        view = rig.loadPane(pane, 560, 1600);
        EXPECT_NE(view, nullptr) << rig.qml.errors().toStdString();
        return view;
    }
    // For controls that have to be there. Where absence is a valid answer, the tests use child()
    // or shown() instead.
    [[nodiscard]] QQuickItem *item(const char *name) const { return PrefsRig::requiredChild(view, name); }
    [[nodiscard]] QString text(const char *name) const { return item(name)->property("text").toString(); }
    // What a save button says now ("Save", "Saved", "Not saved").
    [[nodiscard]] QString saveLabel(const char *name) const
    {
        return item(name)->property("label").toString();
    }
    // A control that was never created and one that is hidden both count as not shown.
    [[nodiscard]] bool shown(const char *name) const
    {
        QQuickItem *found = child(view, name);
        return found && found->isVisible();
    }
    // Types into a text field as its edit signal reports it.
    void type(QQuickItem *field, const QString &value) const
    {
        // Setting the text from code doesn't emit textEdited, which Qt keeps for input by the
        // user, so the signal is sent separately afterwards; the handler then finds the new text
        // in place.
        field->setProperty("text", value);
        QMetaObject::invokeMethod(field, "textEdited");
    }
    // Emits the signal directly, which works on a disabled button too. Whether a button can be
    // pressed has to be checked through isEnabled().
    void click(const char *name) const { QMetaObject::invokeMethod(item(name), "clicked"); }

    // The stores outlive the rig, whose views and models read them to the end.
    TempHome home;
    // Shared with the keychain, so a test can plant a secret or make reads fail behind the
    // keychain's back.
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    Keychain keychain {secrets};
    NotificationCenter notifications;
    // Time moves only when a test advances it. The history store has it from the start; the panes
    // get it only where a test puts it into the rig's inputs.
    ManualScheduler scheduler;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    VIPStore vips {notifications, alerts};
    FakeContactsStore contacts;
    SerialQueue contactsQueue {QStringLiteral("com.brevane.contacts")};
    AIStore ai {notifications, keychain, alerts};
    EmailStore email {notifications, keychain, alerts};
    HistoryStore history {scheduler, keychain};
    PrefsRig rig;
    QQuickItem *view = nullptr;
};

TEST_F(ListPanesTest, TextVIPsRowsEditTheStoreAndSaveWritesTheFile)
{
    load("TextVIPsPane");
    EXPECT_EQ(child(view, "vipRow"), nullptr);
    EXPECT_TRUE(shown("noVipsNote")) << "an empty list says how to fill it";
    EXPECT_TRUE(shown("addPerson"));
    click("addPerson");
    ASSERT_NE(child(view, "vipRow"), nullptr);
    EXPECT_FALSE(shown("noVipsNote"));
    EXPECT_EQ(item("vipHandle")->property("placeholderText"), u"Phone number or email"_s);
    type(item("vipName"), u"Mia Stone"_s);
    type(item("vipHandle"), u"+1 555 0100"_s);
    // Typing reaches the store at once, while the file waits for the save, as the next check
    // shows.
    EXPECT_EQ(vips.contacts().at(0).name, u"Mia Stone"_s);
    EXPECT_FALSE(QFile::exists(VIPStore::filePath()));
    click("vipSave");
    EXPECT_EQ(saveLabel("vipSave"), u"Saved"_s);
    // Read back from disk by a static function, so this proves the content of the file and not
    // just the state of the store in memory.
    EXPECT_EQ(VIPStore::loadContacts(alerts).size(), 1);
}

TEST_F(ListPanesTest, AddFromContactsShowsThePickerAsASheetOverTheWindowUntilDone)
{
    // One contact with one number, so the pick further down can give only this name and handle.
    contacts.setContacts({{u"a"_s, u"Ana Ruiz"_s, {u"+34 600 000 000"_s}, {}, std::nullopt}});
    load("TextVIPsPane");
    VIPListModel &list = *rig.prefs->textVIPs();
    // The sheet lies over the window and not inside the pane, so it is searched for from the
    // window's root item.
    QQuickItem *window = rig.qml.window()->contentItem();
    EXPECT_EQ(child(window, "contactsPicker"), nullptr);

    click("addFromContacts");
    ASSERT_TRUE(list.showingContactsPicker());
    QQuickItem *picker = child(window, "contactsPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    // (560 - 420) / 2 = 70, so the sheet spans x = 70 to 490 and starts at y = 0.
    EXPECT_EQ(QRectF(picker->mapToScene({0, 0}), picker->size()), QRectF((560 - 420) / 2, 0, 420, 480))
        << "a sheet of its own size, hanging from the top of the window in the middle";
    EXPECT_TRUE(child(picker, "doneButton")->isVisible()) << "with its own title bar";
    // The contacts arrive through the queue, after the sheet is already visible; a pick before the
    // ready state would have nothing to choose from.
    ASSERT_TRUE(waitUntil([&] {
        return list.contactsPicker()->state() == ContactsPickerModel::State::ready;
    })) << "the sheet starts its picker";

    ASSERT_TRUE(list.contactsPicker()->pick(0, 0));
    ASSERT_NE(child(view, "vipRow"), nullptr) << "the pick shows in the list under the sheet";
    EXPECT_EQ(text("vipName"), u"Ana Ruiz"_s);
    EXPECT_EQ(text("vipHandle"), u"+34 600 000 000"_s);

    QMetaObject::invokeMethod(child(picker, "doneButton"), "clicked");
    EXPECT_FALSE(list.showingContactsPicker());
    EXPECT_EQ(list.contactsPicker(), nullptr);
    // The model is gone as soon as Done is pressed, but the sheet's item goes later, through the
    // main queue. Without this the next check could still find it.
    drainMainQueue();
    EXPECT_EQ(child(window, "contactsPicker"), nullptr) << "Done closes the sheet";
}

TEST_F(ListPanesTest, TheContactsSheetClosesWhenAnotherPaneIsAskedForAndStaysClosed)
{
    // The whole preferences view is needed here, since a single pane can't be switched away from.
    // The pane is chosen before the view is loaded.
    rig.make().select(u"textVIPs"_s);
    view = rig.load("import Brevane\nPreferencesView { width: 720; height: 560 }\n");
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    VIPListModel &list = *rig.prefs->textVIPs();
    QQuickItem *window = rig.qml.window()->contentItem();
    click("addFromContacts");
    ASSERT_NE(child(window, "contactsPicker"), nullptr);

    // Asks for the pane through the settings, as code outside the preferences window would, and
    // the switch is complete once the queue has drained.
    rig.settings.setRequestedPrefsPane(u"triage"_s);
    drainMainQueue();
    // The list model belongs to the preferences model and not to the pane's view, so the reference
    // is still good after the pane has been left.
    EXPECT_FALSE(list.showingContactsPicker());
    EXPECT_EQ(list.contactsPicker(), nullptr);
    EXPECT_EQ(child(window, "contactsPicker"), nullptr);
    rig.prefs->select(u"textVIPs"_s);
    drainMainQueue();
    // Proves that the pane really is back; otherwise the missing sheet below would say nothing.
    EXPECT_NE(child(view, "addFromContacts"), nullptr);
    EXPECT_EQ(child(window, "contactsPicker"), nullptr);
}

TEST_F(ListPanesTest, EmailVIPsWithoutMailboxesThenANewOne)
{
    load("EmailVIPsPane");
    EXPECT_TRUE(shown("noMailboxesNote"));
    EXPECT_FALSE(shown("openInPicker"));
    EXPECT_EQ(text("openInNote"),
        u"Email cards open in your mail app when it opens message: links, so the account needs to be set up "
        u"there. Without such an app, a card has no Open button."_s);
    // A new mailbox starts as a Gmail one, which is why the picker, the longer note and the Google
    // sign-in all appear with it.
    click("addMailbox");
    EXPECT_FALSE(shown("noMailboxesNote"));
    EXPECT_TRUE(shown("openInPicker"));
    EXPECT_TRUE(text("openInNote")
                    .endsWith(u"without one, cards open Gmail on the web. Other mailboxes' cards "
                              u"open only in such an app."_s));
    EXPECT_EQ(text("mailboxTitle"), u"New mailbox"_s);
    EXPECT_TRUE(shown("googleSignIn"));
    // The sign-in needs an address to sign in with, and the button follows the field as it is
    // typed in, before any save.
    EXPECT_FALSE(item("googleSignInButton")->isEnabled());
    type(item("mailboxAddress"), u"mia@gmail.com"_s);
    EXPECT_TRUE(item("googleSignInButton")->isEnabled());
    EXPECT_EQ(text("mailboxTitle"), u"mia@gmail.com"_s);

    click("emailSave");
    // This save finishes later, unlike the ones for Text VIPs and AI, whose label can be read
    // straight after the click.
    ASSERT_TRUE(waitUntil([&] { return saveLabel("emailSave") == u"Saved"_s; }));
    EXPECT_TRUE(QFile::exists(email.url()));
}

TEST_F(ListPanesTest, AIStatusLineFollowsTheBaseURLAndSaveWritesTheSettings)
{
    load("AIPane");
    EXPECT_FALSE(shown("aiEndpointStatus"));
    // Plain http is accepted for this computer itself, but the next address, on another host, has
    // to use https.
    type(item("aiBaseURL"), u"http://localhost:11434/v1"_s);
    EXPECT_TRUE(shown("aiEndpointStatus"));
    EXPECT_EQ(text("aiEndpointStatus"),
        u"On-device: replies are generated at localhost. No message text leaves this computer."_s);
    type(item("aiBaseURL"), u"http://models.example.net/v1"_s);
    EXPECT_TRUE(text("aiEndpointStatus").startsWith(u"Use an https:// address."_s));
    type(item("aiBaseURL"), u"https://api.openai.com/v1"_s);
    type(item("aiModel"), u"gpt-4o-mini"_s);
    click("aiSave");
    // The last address typed is an https one, so the save isn't held back by the warning seen
    // before.
    EXPECT_EQ(saveLabel("aiSave"), u"Saved"_s);
    EXPECT_TRUE(QFile::exists(ai.url()));
    EXPECT_FALSE(shown("aiWithheldNote"));
}

TEST_F(ListPanesTest, AdvancedShowsTheStoredTokenMaskedOrWhyNone)
{
    secrets->setItem(u"local-api-token"_s, u"Lk1m_2xO-pH2cB5kE6mZ1hG1dJ4dW6kC9hF8kT3tG0l"_s);
    load("AdvancedPane");
    // The token is read from the keyring in the background, so the field is empty for a while
    // after the load.
    ASSERT_TRUE(waitUntil([&] { return !text("apiToken").isEmpty(); }));
    // The stored token has 43 characters and the mask 24, so the number of bullets gives nothing
    // away about its length.
    EXPECT_EQ(text("apiToken"), QString(24, QChar(0x2022)));
    click("revealToken");
    EXPECT_EQ(text("apiToken"), u"Lk1m_2xO-pH2cB5kE6mZ1hG1dJ4dW6kC9hF8kT3tG0l"_s);
    EXPECT_FALSE(shown("tokenProblem"));
    EXPECT_EQ(text("testingNote"),
        u"Add yourself as a Text VIP, then switch it on here to try VIP cards by texting yourself."_s);
    EXPECT_NE(child(view, "agentRow"), nullptr);

    // A locked keyring: nothing shows in the token row but why.
    rig.prefs->advanced()->forgetAPIToken();
    // Both copies have to go, the model's above and the keychain's here. With either left in place
    // the token could be answered from memory, and the failing read would never happen.
    keychain.clearCache();
    secrets->failReadsWith(SecretStatus::locked);
    rig.prefs->advanced()->loadAPIToken();
    ASSERT_TRUE(waitUntil([&] { return shown("tokenProblem"); }));
    EXPECT_EQ(text("tokenProblem"), AdvancedPaneModel::kTokenUnreadable);
    EXPECT_TRUE(text("apiToken").isEmpty());
    EXPECT_FALSE(item("copyToken")->isEnabled());
    // Lifts the failure, so nothing that still reads the keyring while the test is torn down runs
    // into it.
    secrets->failReadsWith(std::nullopt);
}

TEST_F(ListPanesTest, OpenTheApiDocsOpensTheLocalApiPage)
{
    // No published page in this build: the page written from the README (installed beside the
    // program, or in the build tree for a program run from there).
    load("AdvancedPane");
    ASSERT_TRUE(item("openApiDocs")->isEnabled());
    click("openApiDocs");
    // canonicalFilePath() gives an empty string for a file that doesn't exist, which the next line
    // turns into a clear failure. It also resolves links, so the opened address must name the real
    // file.
    const QString page = QFileInfo(QStringLiteral(BREVANE_BINARY_DIR "/doc/api.html")).canonicalFilePath();
    ASSERT_FALSE(page.isEmpty()) << "the build writes the page";
    EXPECT_EQ(rig.urlOpener.opened(), QList<QUrl> {QUrl::fromLocalFile(page)});
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    EXPECT_TRUE(html.contains("<h2>Posting a card from a script</h2>"));
    EXPECT_TRUE(html.contains("<h3>Coding-agent hooks</h3>"));
    EXPECT_FALSE(html.contains("<h2>Layout</h2>")) << "only the API's section";
}

TEST_F(ListPanesTest, RecentAndAboutRender)
{
    load("RecentPane");
    EXPECT_NE(child(view, "recentHistory"), nullptr);
    int opened = 0;
    const ObservationToken token =
        rig.notifications.observe(u"BrevaneOpenHistory"_s, nullptr, [&](const QVariantMap &) { ++opened; });
    click("openHistoryWindow");
    EXPECT_EQ(opened, 1) << "the history window opens from the pane";
    // From here on item() and text() search the About pane, because load() has replaced the view.
    load("AboutPane");
    QQuickItem *icon = child(view, "aboutIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSizeF(64, 64));
    // Drawn: the tile covers most of the square, its corners stay clear.
    const QSharedPointer<QQuickItemGrabResult> grab = icon->grabToImage();
    ASSERT_FALSE(grab.isNull());
    bool ready = false;
    // The grab is finished by a later frame, so connecting after asking for it is early enough,
    // and the image may be read only once the signal has come.
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
    ASSERT_TRUE(waitUntil([&] { return ready; }));
    const QImage drawn = grab->image().convertToFormat(QImage::Format_ARGB32);
    // (32, 32) is the centre of the 64 by 64 icon and must be fully opaque; (0, 0) is a corner
    // outside the rounded tile and must be fully clear.
    EXPECT_EQ(qAlpha(drawn.pixel(32, 32)), 255);
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
    EXPECT_FALSE(text("aboutVersion").isEmpty());
    EXPECT_FALSE(text("aboutVersion").endsWith(u"(0)"_s)) << "no stand-in build number";
    EXPECT_EQ(text("aboutCredit"), u"Now-playing engine: MPRIS players on the session bus."_s);
}

// The ages in Recent Notifications move with the clock while the pane is open, and a card recorded
// meanwhile reads as just now.
TEST_F(ListPanesTest, RecentRowsFollowTheClock)
{
    // The pane must tell the time by the same clock that stamps the cards, and has to be given it
    // before it is loaded.
    rig.inputs.scheduler = &scheduler;
    const auto record = [&](const QString &title) {
        history.record(
            ActivityItem {.title = title, .message = std::nullopt, .symbol = u"bell"_s, .duration = 5},
            false);
    };
    // The ages as read from top to bottom. Rows are taken from the list on each call, since
    // recording a card adds one.
    const auto dates = [&] {
        QList<QQuickItem *> rows;
        for (QQuickItem *row :
            item("historyList")->property("contentItem").value<QQuickItem *>()->childItems()) {
            // The list's content item can hold children other than rows, so they are picked by
            // name.
            if (row->objectName() == u"historyRow"_s)
                rows.append(row);
        }
        // The order of child items need not be the order on screen, so the rows are sorted by
        // their vertical position.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QStringList texts;
        for (QQuickItem *row : rows)
            texts << child(row, "historyRowDate")->property("text").toString();
        return texts;
    };

    record(u"Ann"_s);
    load("RecentPane");
    EXPECT_EQ(dates(), QStringList {u"now"_s});
    scheduler.advance(120);
    EXPECT_EQ(dates(), QStringList {u"2 minutes ago"_s});
    // 120 + 180 = 300 seconds since the first card, hence "5 minutes ago" below, while the card
    // recorded now starts at "now" and goes on top.
    scheduler.advance(180);
    record(u"Bea"_s);
    EXPECT_EQ(dates(), (QStringList {u"now"_s, u"5 minutes ago"_s}));

    // Off screen the clock stops; shown again it has caught up.
    rig.qml.window()->hide();
    EXPECT_FALSE(rig.prefs->recent()->watching());
    // A minute passes unseen, and the old texts must stay, which shows that no update runs behind
    // a hidden window.
    scheduler.advance(60);
    EXPECT_EQ(dates(), (QStringList {u"now"_s, u"5 minutes ago"_s}));
    rig.qml.window()->show();
    // Bea's card is 60 seconds old and Ann's 300 + 60 = 360. The texts are right as soon as the
    // window is shown, without waiting for another tick.
    EXPECT_EQ(dates(), (QStringList {u"1 minute ago"_s, u"6 minutes ago"_s}));
}

} // namespace
} // namespace brevane

/*
 * Tests the first-run guide from its model through its QML pages down to the models behind the
 * test-text and VIP pages. All but the glow test build an OnboardingRig, whose fake scheduler,
 * defaults and permissions stand in for the machine, so a pause is crossed by advancing the
 * scheduler. Access arrives either as a database from grantAccess() or as a phone from
 * setPhoneLink(), and the guide reacts through the shared permissions model. Cards come back in
 * rig.cards and the end of the guide in rig.done. The VIP page tests skip the guide and build the
 * page's model straight over the rig's permissions, store and contacts queue.
 */
#include "app/messages/contacts_picker_model.h"
#include "app/prefs/onboarding/test_text_page_model.h"
#include "app/prefs/onboarding/vip_picker_page_model.h"
#include "tests/app/prefs/onboarding_rig.h"
#include "tests/fakes/fake_contacts_store.h"
#include "tests/fakes/main_queue_pump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <pthread.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Page = OnboardingModel::Page;

// A stored page number is used for one showing: appear() reads it, opens there if it names a page,
// and removes the key either way. The six pages count from 0, so 1 opens the second page, while 7
// and -1 fall back to welcome.
TEST(OnboardingFlow, ResumePageIsTakenOnceAndOnlyInRange)
{
    struct Case
    {
        const char *name;
        // Empty means the key is never written, which is a different case from a stored 0.
        std::optional<int> stored;
        Page opensOn;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, Page::welcome},
        {"the Full Disk Access page", 1, Page::fullDisk},
        {"past the last page", 7, Page::welcome},
        {"negative", -1, Page::welcome},
    };
    // Each case has its own rig, so a key or a polling state left by one can't reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingRig rig;
        if (c.stored)
            rig.prefs.defaults.setValue(QString::fromLatin1(OnboardingModel::kResumePageKey), *c.stored);
        rig.make().appear();
        EXPECT_EQ(rig.guide->currentPage(), c.opensOn);
        // The key has to go even when its value was out of range, or a bad number would stay in
        // the defaults for good.
        EXPECT_FALSE(rig.prefs.defaults.contains(QString::fromLatin1(OnboardingModel::kResumePageKey)));
        // Permissions are polled only between appear() and disappear(); this and the check after
        // disappear() hold the two ends of that.
        EXPECT_TRUE(rig.perms.isPolling());
        // A second showing in the same run starts at the beginning.
        rig.guide->disappear();
        EXPECT_FALSE(rig.perms.isPolling());
        // make() replaces the guide but keeps the rig's defaults, so this second guide would
        // resume again if the first had left the key behind.
        rig.make().appear();
        EXPECT_EQ(rig.guide->currentPage(), Page::welcome);
    }
}

// Walks the fixed order welcome, fullDisk, vips, test, focus, allSet, first without access and
// then with it. Missing access changes the label of the forward button but doesn't block it.
TEST(OnboardingFlow, ButtonsWalkTheGuidePageByPageWithOrWithoutAPhone)
{
    OnboardingRig rig;
    OnboardingModel &guide = rig.make();
    guide.appear();
    EXPECT_FALSE(guide.backEnabled());
    EXPECT_EQ(guide.stepText(), u"Step 1 of 6"_s);
    // On the first page back() does nothing, so calling it despite the disabled button is
    // harmless.
    guide.back();
    EXPECT_EQ(guide.currentPage(), Page::welcome);

    guide.forward();
    EXPECT_EQ(guide.currentPage(), Page::fullDisk);
    EXPECT_EQ(guide.forwardLabel(), u"Skip for now"_s);
    guide.forward();
    EXPECT_EQ(guide.currentPage(), Page::vips) << "skipping the phone goes on to the next page";
    // A jump from vips to allSet leaves test and focus unvisited. Back then lands on focus, the
    // page before allSet in the order, where a history of visited pages would have given vips.
    guide.goTo(int(Page::allSet));
    EXPECT_EQ(guide.forwardLabel(), u"Finish \u2713"_s);
    guide.back();
    EXPECT_EQ(guide.currentPage(), Page::focus) << "Back follows the fixed order, not the route";
    EXPECT_FALSE(guide.forwardIsDefault());
    EXPECT_EQ(guide.forwardLabel(), u"Skip for now"_s);

    guide.goTo(int(Page::fullDisk));
    // The label follows the permissions model while the page shows: the same page that said "Skip
    // for now" says "Continue" once the database can be read.
    rig.grantAccess();
    EXPECT_EQ(guide.forwardLabel(), u"Continue"_s);
    guide.forward();
    EXPECT_EQ(guide.currentPage(), Page::vips);
    // The VIP page's model lives only while its page shows, so a pointer from vipPage() must not
    // be kept across a page change.
    EXPECT_NE(guide.vipPage(), nullptr);
    guide.forward();
    EXPECT_EQ(guide.currentPage(), Page::test);
    EXPECT_EQ(guide.vipPage(), nullptr);
    EXPECT_NE(guide.testPage(), nullptr);
    // Two steps, from test to focus and from focus to allSet.
    guide.forward();
    guide.forward();
    ASSERT_EQ(guide.currentPage(), Page::allSet);
    // On the last page forward() calls onDone and stays where it is; closing the guide is left to
    // whoever supplied the callback.
    guide.forward();
    EXPECT_EQ(rig.done, 1);
    EXPECT_EQ(guide.currentPage(), Page::allSet);
}

// The move after access is delayed so that the person can see the page change its state. It
// belongs to the phone page alone: the three blocks check that it fires there, that leaving within
// the pause stops it, and that access seen elsewhere starts none.
TEST(OnboardingFlow, AccessSeenOnTheFullDiskPageMovesOnAfterAPause)
{
    {
        SCOPED_TRACE("left alone");
        OnboardingRig rig;
        OnboardingModel &guide = rig.make();
        guide.appear();
        guide.forward();
        rig.grantAccess();
        // The two advances bracket the pause: nothing has moved at 0.6 seconds, and by 0.7 the
        // guide is on the next page.
        rig.prefs.scheduler.advance(0.6);
        EXPECT_EQ(guide.currentPage(), Page::fullDisk);
        rig.prefs.scheduler.advance(0.1);
        EXPECT_EQ(guide.currentPage(), Page::vips);
        EXPECT_TRUE(guide.pageSprung());
    }
    {
        SCOPED_TRACE("Back within the pause");
        OnboardingRig rig;
        OnboardingModel &guide = rig.make();
        guide.appear();
        guide.forward();
        rig.grantAccess();
        // If the pending move survived this, the advance of a whole second would carry the person
        // forward again from the page they had gone back to.
        guide.back();
        rig.prefs.scheduler.advance(1);
        EXPECT_EQ(guide.currentPage(), Page::welcome);
    }
    {
        SCOPED_TRACE("another page shows");
        OnboardingRig rig;
        OnboardingModel &guide = rig.make();
        guide.appear();
        // Access is granted while welcome shows, so no move is due however long the scheduler
        // runs.
        rig.grantAccess();
        rig.prefs.scheduler.advance(1);
        EXPECT_EQ(guide.currentPage(), Page::welcome);
    }
}

// The lines are computed from the store when asked for: VIPs added directly to rig.vips show in
// the next read with no call to the guide. The counts 0, 1 and 2 cover both plural forms and the
// singular.
TEST(OnboardingFlow, SummaryCountsVipsAndNamesTheMode)
{
    OnboardingRig rig;
    OnboardingModel &guide = rig.make();
    EXPECT_EQ(guide.vipCountLine(), u"0 VIPs watched"_s);
    EXPECT_FALSE(guide.hasVips());
    EXPECT_EQ(guide.modeLine(), u"Mode: Everything gets through"_s);
    EXPECT_FALSE(guide.modeFromFocus());
    rig.vips.add(u"Maya"_s, u"+15550101"_s, std::nullopt);
    EXPECT_EQ(guide.vipCountLine(), u"1 VIP watched"_s);
    rig.vips.add(u"Sam"_s, u"+15550102"_s, std::nullopt);
    EXPECT_EQ(guide.vipCountLine(), u"2 VIPs watched"_s);
}

// Writes the key that appear() takes on the next start. The value 1 is the phone page, so a person
// who relaunches to gain access comes back to where they left.
TEST(OnboardingFlow, RelaunchStoresTheResumePageFirst)
{
    OnboardingRig rig;
    rig.make().relaunch();
    EXPECT_EQ(rig.prefs.defaults.integerValue(QString::fromLatin1(OnboardingModel::kResumePageKey)), 1);
}

// Clicked through to the end and back again, as a person does, with the leaving pages' views going
// when the event loop gets to them: no page may say anything in the QML log on the way.
TEST(OnboardingView, EveryPageRendersAndTheFooterButtonsDriveWithoutAQmlWarning)
{
    OnboardingRig rig;
    rig.grantAccess();
    OnboardingModel &guide = rig.make();
    QStringList warnings;
    // Connected before the view is loaded, so that warnings from creating the first page are
    // caught along with those from later page changes.
    QObject::connect(&rig.qml.engine(), &QQmlEngine::warnings, [&warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings << error.toString();
    });
    QQuickItem *view = rig.qml.load("import Brevane\nOnboardingView { width: 900; height: 620 }",
        {{u"guide"_s, QVariant::fromValue<QObject *>(&guide)}});
    ASSERT_NE(view, nullptr);
    auto *forward = view->findChild<QObject *>(u"forwardButton"_s);
    auto *back = view->findChild<QObject *>(u"backButton"_s);
    auto *page = view->findChild<QQuickItem *>(u"onboardingPage"_s);
    ASSERT_TRUE(forward && back && page);
    const auto click = [](QObject *button) {
        // Emits the button's signal directly, with no mouse event. Views released with
        // deleteLater() go only when their deferred delete is delivered, and no event loop runs
        // here, so it is sent by hand; without it the old pages would linger and a warning from
        // their teardown would be missed.
        QMetaObject::invokeMethod(button, "clicked");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainMainQueue();
    };
    // One click fewer than there are pages: five clicks lead from the first of six pages to the
    // last. The item is read anew each turn because every page change replaces it.
    for (int i = 0; i < OnboardingModel::kPageCount - 1; ++i) {
        SCOPED_TRACE(guide.pageName().toStdString());
        auto *item = page->property("item").value<QQuickItem *>();
        ASSERT_NE(item, nullptr) << "the page did not load";
        click(forward);
    }
    EXPECT_EQ(guide.currentPage(), Page::allSet);
    EXPECT_NE(page->property("item").value<QQuickItem *>(), nullptr);
    EXPECT_EQ(
        view->findChild<QObject *>(u"summaryTitle"_s)->property("text").toString(), u"0 VIPs watched"_s);
    auto *divider = view->findChild<QQuickItem *>(u"loginDivider"_s);
    ASSERT_NE(divider, nullptr);
    EXPECT_TRUE(divider->isVisible()) << "the login card's divider, with or without the product's page";
    // This build names no product page and no crash-report endpoint: no link to nowhere, no opt-in
    // that could send nothing.
    EXPECT_FALSE(view->findChild<QQuickItem *>(u"followAlong"_s)->isVisible());
    EXPECT_FALSE(view->findChild<QQuickItem *>(u"crashReportsOptIn"_s)->isVisible());
    // The same five steps backwards, which also tears down the summary page and builds each
    // earlier page a second time.
    for (int i = 0; i < OnboardingModel::kPageCount - 1; ++i)
        click(back);
    EXPECT_EQ(guide.currentPage(), Page::welcome);
    EXPECT_EQ(warnings, QStringList {});
    // One click more than the way there needs: five reach the last page and the sixth finishes,
    // which is why done is 1.
    for (int i = 0; i < OnboardingModel::kPageCount; ++i)
        click(forward);
    EXPECT_EQ(rig.done, 1);
    EXPECT_EQ(warnings, QStringList {});
}

// A build that names its page and a crash-report endpoint links to the one and offers the other.
TEST(OnboardingView, TheSummaryLinksToTheBuildsPageAndOffersCrashReportsOnlyWhenTheBuildNamesThem)
{
    OnboardingRig rig;
    rig.prefs.inputs.websiteUrl = u"https://example.org/brevane"_s;
    rig.prefs.inputs.crashReportsAvailable = true;
    // The rig's constructor has already made the preferences from the default inputs, so they are
    // made again to take in the two values above. This must come before rig.make(), which hands
    // the guide a plain pointer to them.
    rig.prefs.make();
    OnboardingModel &guide = rig.make();
    guide.goTo(int(Page::allSet));
    QQuickItem *view = rig.qml.load("import Brevane\nOnboardingAllSetPage { width: 900; height: 560 }",
        {{u"guide"_s, QVariant::fromValue<QObject *>(&guide)}});
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    EXPECT_TRUE(view->findChild<QQuickItem *>(u"followAlong"_s)->isVisible());
    EXPECT_TRUE(view->findChild<QQuickItem *>(u"crashReportsOptIn"_s)->isVisible());
}

// The phone page offers the Messages folder and a relaunch only where there is a folder to open:
// without one no button does nothing, and Return goes on to the next page.
TEST(OnboardingView, ThePhonePageOffersTheMessagesFolderOnlyWhereThereIsOne)
{
    OnboardingRig rig;
    OnboardingModel &guide = rig.make();
    guide.goTo(int(Page::fullDisk));
    // Lets the permissions model look at the empty home first, so the row is hidden by a real
    // finding.
    rig.refresh();
    QQuickItem *view = rig.qml.load("import Brevane\nOnboardingFullDiskPage { width: 900; height: 560 }",
        {{u"guide"_s, QVariant::fromValue<QObject *>(&guide)}});
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    QQuickItem *row = view->findChild<QQuickItem *>(u"messagesFolderRow"_s);
    QQuickItem *note = view->findChild<QQuickItem *>(u"fullDiskNote"_s);
    ASSERT_TRUE(row && note);
    EXPECT_FALSE(row->isVisible());
    EXPECT_FALSE(note->property("text").toString().contains(u"Open Messages Folder"_s));
    // The phone link's state shows even with no folder, since a phone is the other way to gain
    // access.
    EXPECT_TRUE(view->findChild<QQuickItem *>(u"phoneLinkState"_s)->isVisible());

    // Makes only the folder that would hold the database, not the file itself. The row depends on
    // the folder, so it appears while there is still nothing to read.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Paths::messagesDatabase()).path()));
    rig.refresh();
    EXPECT_TRUE(rig.perms.messagesFolderPresent());
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(note->property("text").toString().contains(u"Open Messages Folder shows where it goes"_s));
    // The rig's opener records the address, so the test can check that one click opens exactly one
    // thing: the folder, not the database inside it.
    QMetaObject::invokeMethod(view->findChild<QObject *>(u"openFolderButton"_s), "clicked");
    EXPECT_EQ(rig.prefs.urlOpener.opened(),
        QList<QUrl> {QUrl::fromLocalFile(QFileInfo(Paths::messagesDatabase()).path())});
}

// The Focus page's side card holds its texts: each wraps inside the card's border.
TEST(OnboardingView, TheFocusPagesSideCardHoldsItsTexts)
{
    OnboardingRig rig;
    OnboardingModel &guide = rig.make();
    guide.goTo(int(Page::focus));
    QQuickItem *view = rig.qml.load("import Brevane\nOnboardingFocusPage { width: 900; height: 560 }",
        {{u"guide"_s, QVariant::fromValue<QObject *>(&guide)}});
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    QQuickItem *card = view->findChild<QQuickItem *>(u"modeChoicesCard"_s);
    ASSERT_NE(card, nullptr);
    // Laid out and drawn as a person sees it: wrapping settles the heights at the polish.
    (void)rig.qml.window()->grabWindow();
    // Card and texts are compared in scene coordinates, because the texts sit at different depths
    // and their own positions are relative to their parents.
    const QRectF inside = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    // The card must itself end within the page, or texts could lie inside the card and still be
    // cut off by the window.
    ASSERT_LE(inside.right(), 900);
    EXPECT_EQ(card->width(), 360) << "the side column keeps its width";
    // Counted so that a walk that finds no texts can't pass.
    int texts = 0;
    // The repeated rows are the card's items, not its objects' children: walk the items.
    const std::function<void(QQuickItem *)> check = [&](QQuickItem *item) {
        for (QQuickItem *text : item->childItems()) {
            // Goes down before the test for text below, so that the children of plain rows and
            // columns are reached although those items are skipped themselves.
            check(text);
            // Having a contentWidth is what marks an item as text here; empty texts take no
            // visible room and are left out.
            if (!text->property("contentWidth").isValid() || text->property("text").toString().isEmpty())
                continue;
            ++texts;
            // A line that fails to wrap keeps its item's width and paints beyond it. The larger of
            // the two widths catches that: a 300 wide item with 420 of content is measured as 420.
            const QRectF at = text->mapRectToScene(QRectF(
                0, 0, std::max(text->width(), text->property("contentWidth").toReal()), text->height()));
            EXPECT_TRUE(inside.contains(at))
                << text->property("text").toString().toStdString() << " ends at " << at.right() << "/"
                << at.bottom() << ", the card at " << inside.right() << "/" << inside.bottom();
        }
    };
    check(card);
    // One caption plus two texts for each of four modes makes nine.
    EXPECT_GE(texts, 9) << "the caption and a title and word per mode";
}

// The welcome page's glow fades out from its middle with no edge: along a line out of it no
// step between neighbouring pixels is larger than a shade, and it still shows past the disc it
// is blurred from.
TEST(OnboardingView, TheWelcomeGlowFadesWithoutAnEdge)
{
    // The welcome page is loaded without a guide, so the engine alone is enough.
    QmlTestEngine qml;
    QQuickItem *page = qml.load("import Brevane\nOnboardingWelcomePage { width: 900; height: 620 }");
    ASSERT_NE(page, nullptr) << qml.errors().toStdString();
    // The glow's middle lies at (740, 470) in the window. The samples run left from there to x =
    // 440, so all 301 of them stay inside the 900 wide picture.
    const QPoint middle(900 / 2 + 290, 620 / 2 + 160);
    const int far = 300;
    QImage shot;
    // Reads whichever picture shot holds at the time, so the same helper serves every new grab in
    // the wait and the checks after it.
    const auto red = [&](int distance) { return shot.pixelColor(middle - QPoint(distance, 0)).red(); };
    // Grabs again until the middle is clearly redder than the far end, since the effect may not be
    // in the first frame. Without this wait a flat, empty picture would pass the step check below.
    ASSERT_TRUE(waitUntil([&] {
        shot = qml.window()->grabWindow();
        return red(0) > red(far) + 20;
    })) << "the glow is drawn";
    // Compares each pixel with the one before it, so a hard rim shows as a single large step even
    // when the overall fade looks right.
    for (int distance = 1; distance <= far; ++distance)
        ASSERT_LE(std::abs(red(distance) - red(distance - 1)), 2) << "at " << distance << " from the middle";
    EXPECT_GT(red(130), red(far) + 5) << "the glow reaches past the disc's edge";
}

// The page remembers the newest message when it opens and looks for a later one of the person's
// own at each tick. The baseline is 1 because grantAccess() has put in one old note with that id.
TEST(OnboardingTestPage, OwnNewTextBecomesTheCardAndTheGuideMovesOn)
{
    OnboardingRig rig;
    ChatDatabase &chat = rig.grantAccess();
    OnboardingModel &guide = rig.make();
    guide.goTo(int(Page::test));
    TestTextPageModel *page = guide.testPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->baseline(), 1);

    const qint64 friendHandle = chat.addHandle(u"+15550199"_s);
    chat.addMessage(2, u"from a friend"_s, friendHandle);
    // The person's own row, but with no text. It is newer than the baseline, yet there is nothing
    // to put on a card.
    chat.addMessage(3, std::nullopt, rig.me, {}, std::nullopt, true);
    rig.prefs.scheduler.advance(TestTextPageModel::kTickInterval);
    EXPECT_EQ(page->state(), u"waiting"_s) << "neither a friend's text nor an empty own row counts";

    // 350 characters go in and the card carries the first 300.
    chat.addMessage(4, QString(350, u'a'), rig.me, {}, std::nullopt, true);
    rig.prefs.scheduler.advance(TestTextPageModel::kTickInterval);
    EXPECT_EQ(page->state(), u"arrived"_s);
    ASSERT_EQ(rig.cards.size(), 1);
    EXPECT_EQ(rig.cards[0].value(u"title"_s), u"You"_s);
    EXPECT_EQ(rig.cards[0].value(u"message"_s).toString(), QString(300, u'a'));

    // Leaves before the advance is due. The move is still carried out and goes to focus, the page
    // after test, although vips is showing by then; page isn't used past this point.
    guide.goTo(int(Page::vips));
    rig.prefs.scheduler.advance(TestTextPageModel::kAdvanceDelay);
    EXPECT_EQ(guide.currentPage(), Page::focus) << "the advance runs even after the page was left";
}

// No database is ever made here, so access can come only from the phone link. A running daemon
// isn't enough: it takes a named phone as well.
TEST(OnboardingFlow, APhoneConnectedThroughThePhoneLinkIsAccessAndItsStateShowsLive)
{
    OnboardingRig rig;
    OnboardingModel &guide = rig.make();
    guide.appear();
    guide.forward();
    ASSERT_EQ(guide.currentPage(), Page::fullDisk);
    struct Step
    {
        const char *name;
        bool running;
        QString phone;
        bool access;
        QString line;
    };
    // The steps run in order on one rig, each changing the state the last one left, as it happens
    // when a person sets up their phone with the page open.
    const Step steps[] = {
        {"no daemon", false, {}, false, u"KDE Connect isn't running on this computer."_s},
        {"the daemon without a phone", true, {}, false,
            u"KDE Connect is running, but no paired phone is reachable. Open KDE Connect on your phone and "
            u"make "
            u"sure it's on the same network."_s},
        {"a phone connects", true, u"Pixel 7"_s, true,
            u"Connected to Pixel 7 through KDE Connect. Brevane is watching your texts."_s},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Takes effect at once: access and the status line are read straight after, with no
        // refresh and no time passing.
        rig.perms.setPhoneLink(step.running, step.phone);
        EXPECT_EQ(rig.perms.fullDiskAccess(), step.access);
        EXPECT_EQ(rig.perms.phoneLinkStatus(), step.line);
    }
    EXPECT_EQ(guide.forwardLabel(), u"Continue"_s);
    // A phone starts the same delayed move as a readable database does.
    rig.prefs.scheduler.advance(OnboardingModel::kFullDiskAdvanceDelay);
    EXPECT_EQ(guide.currentPage(), Page::vips) << "the guide moves on once the phone is there";
}

TEST(OnboardingTestPage, ATextSentFromThePhoneIsTheAnswer)
{
    OnboardingRig rig;
    rig.perms.setPhoneLink(true, u"Pixel 7"_s);
    OnboardingModel &guide = rig.make();
    guide.goTo(int(Page::test));
    TestTextPageModel *page = guide.testPage();
    ASSERT_NE(page, nullptr);
    // Must hold before the calls below, since calling an empty std::function throws.
    ASSERT_TRUE(rig.sentTexts) << "the page follows the phone while it shows";
    EXPECT_TRUE(page->showSpinner());

    // The scheduler's clock, not the system's, is the page's idea of now, so the times sent below
    // are built from it in milliseconds.
    const qint64 shown = rig.prefs.scheduler.now().toMSecsSinceEpoch();
    // Ten minutes before the page opened: a phone may report texts it sent earlier, and those are
    // no answer to the page.
    rig.sentTexts(u"an old text"_s, shown - 10 * 60 * 1000);
    rig.sentTexts(QString(), shown);
    EXPECT_EQ(page->state(), u"waiting"_s) << "neither an old nor an empty text counts";
    // The 300th character a person sees is a thumbs-up with a skin tone: four UTF-16 units.
    const QString kept = QString(299, u'b') + u"\U0001F44D\U0001F3FD"_s;
    // Stamped four seconds ahead of the scheduler, which hasn't moved, and still accepted. The 50
    // letters after the emoji are there to be cut off.
    rig.sentTexts(kept + QString(50, u'b'), shown + 4000);
    EXPECT_EQ(page->state(), u"arrived"_s);
    ASSERT_EQ(rig.cards.size(), 1);
    EXPECT_EQ(rig.cards[0].value(u"title"_s), u"You"_s);
    EXPECT_EQ(rig.cards[0].value(u"message"_s).toString(), kept);
    // The follow is still in place because the page still shows, but the first answer settled it,
    // so no second card is posted.
    rig.sentTexts(u"again"_s, shown + 5000);
    EXPECT_EQ(rig.cards.size(), 1);

    // Leaving the page releases the handle that followSentTexts returned, and its deleter empties
    // rig.sentTexts.
    guide.goTo(int(Page::focus));
    EXPECT_FALSE(rig.sentTexts) << "the follow ends with the page";
}

// With no database to read, the page has no baseline, and it must not treat that as zero: every
// old message would then look new.
TEST(OnboardingTestPage, BaselineTakenLateNeverCountsOlderMessages)
{
    OnboardingRig rig;
    OnboardingModel &guide = rig.make();
    guide.goTo(int(Page::test));
    TestTextPageModel *page = guide.testPage();
    EXPECT_FALSE(page->baseline().has_value()) << "the database is not there yet";

    // Access arrives with the person's old messages already in the database.
    ChatDatabase &chat = rig.grantAccess();
    // The first tick that finds the database only takes the baseline, here 1, and posts nothing.
    // Messages count from the next tick on, which is why the text with id 2 is found below.
    rig.prefs.scheduler.advance(TestTextPageModel::kTickInterval);
    EXPECT_EQ(page->state(), u"waiting"_s);
    EXPECT_EQ(page->baseline(), 1);
    EXPECT_TRUE(rig.cards.isEmpty());

    chat.addMessage(2, u"hello notch"_s, rig.me, {}, std::nullopt, true);
    rig.prefs.scheduler.advance(TestTextPageModel::kTickInterval);
    EXPECT_EQ(page->state(), u"arrived"_s);
    ASSERT_EQ(rig.cards.size(), 1);
    EXPECT_EQ(rig.cards[0].value(u"message"_s), u"hello notch"_s);
}

// The page ticks every two seconds, so 44 seconds make 22 firings and two more make the 23rd, at
// which the fallback is offered. The spinner stays, because a text may still arrive.
TEST(OnboardingTestPage, FallbackShowsAfterAboutFortySixSeconds)
{
    OnboardingRig rig;
    rig.grantAccess();
    OnboardingModel &guide = rig.make();
    guide.goTo(int(Page::test));
    TestTextPageModel *page = guide.testPage();
    EXPECT_FALSE(page->showFallback());
    EXPECT_TRUE(page->showSpinner());
    rig.prefs.scheduler.advance(44);
    EXPECT_FALSE(page->showFallback()) << "22 firings";
    rig.prefs.scheduler.advance(2);
    EXPECT_TRUE(page->showFallback()) << "the 23rd firing";
    EXPECT_TRUE(page->showSpinner());

    // Posts a sample card under the app's own name instead of "You", then moves on after the same
    // delay as a real text.
    page->useFallback();
    EXPECT_EQ(page->state(), u"fallbackUsed"_s);
    ASSERT_EQ(rig.cards.size(), 1);
    EXPECT_EQ(rig.cards[0].value(u"title"_s), u"Brevane"_s);
    rig.prefs.scheduler.advance(TestTextPageModel::kAdvanceDelay);
    EXPECT_EQ(guide.currentPage(), Page::focus);
}

// Asks the database reader directly, with no guide or ticks. The kept text is 303 UTF-16 units
// long but 300 characters to the eye; a cut at 300 units would end on half of the thumbs-up.
TEST(OnboardingTestPage, ALongTextIsCutWithoutSplittingAnEmoji)
{
    OnboardingRig rig;
    ChatDatabase &chat = rig.grantAccess();
    // The 300th character a person sees is a thumbs-up with a skin tone: four UTF-16 units.
    const QString kept = QString(299, u'a') + u"\U0001F44D\U0001F3FD"_s;
    chat.addMessage(2, kept + u"and more after it"_s, rig.me, {}, std::nullopt, true);
    const std::optional<TestTextPageModel::Message> found =
        TestTextPageModel::ownMessagesAfter(chat.path(), 1);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->text, kept);
}

// With neither a database nor a phone no text can be seen, so there is nothing to wait for and the
// spinner is left out.
TEST(OnboardingTestPage, WithoutAccessTheFallbackShowsAtOnce)
{
    OnboardingRig rig;
    OnboardingModel &guide = rig.make();
    guide.goTo(int(Page::test));
    EXPECT_TRUE(guide.testPage()->showFallback());
    EXPECT_FALSE(guide.testPage()->showSpinner());
}

// Without an address book nothing can be picked on the page: it says so, and where people can still
// be added, not that access is missing.
TEST(OnboardingVipPage, WithoutAnAddressBookThePageSaysWherePeopleCanStillBeAdded)
{
    OnboardingRig rig;
    VIPPickerPageModel page(rig.perms, rig.vips, nullptr, rig.contactsQueue);
    // Read before the picker has looked for address books, when the page still promises a list
    // below. Once the picker is in its missing state the same call must give the other text.
    EXPECT_TRUE(page.subtitle().endsWith(u"you can still pick people below."_s));
    QQuickItem *view =
        rig.qml.load("import Brevane\nContactsPickerView { width: 420; height: 400; embedded: true }",
            {{u"model"_s, QVariant::fromValue<QObject *>(page.picker())},
                {u"permissions"_s, QVariant::fromValue<QObject *>(&rig.perms)}});
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    // Loading the view is what brought the picker to this state; the texts checked below depend on
    // it.
    ASSERT_EQ(page.picker()->state(), ContactsPickerModel::State::missing);
    EXPECT_EQ(page.subtitle(),
        u"Without a phone connected through KDE Connect Brevane can't suggest anyone, but you can still add "
        u"people "
        u"in Preferences › Text VIPs."_s);
    EXPECT_EQ(
        view->findChild<QObject *>(u"pickerDeniedTitle"_s)->property("text"), u"No address books found"_s);
    EXPECT_TRUE(
        view->findChild<QObject *>(u"pickerDeniedText"_s)
            ->property("text")
            .toString()
            .endsWith(u"You can still add people by their number or email in Preferences › Text VIPs."_s));
}

// Adopting suggestions pins them all at once, and each switch then adds to or removes from the
// store. Someone already in the store is neither added twice nor moved, and a suggestion without a
// name gets its handle as its name.
TEST(OnboardingVipPage, SuggestionsAreSwitchedOnAndOffThroughTheStore)
{
    OnboardingRig rig;
    rig.vips.add(u"Existing"_s, u"+15550102"_s, std::nullopt);
    VIPPickerPageModel page(rig.perms, rig.vips, nullptr, rig.contactsQueue);
    EXPECT_FALSE(page.loading()) << "no load without access";
    EXPECT_EQ(page.header(), u"ADD PEOPLE"_s);

    // Handed in directly, because without access the page loads none of its own.
    page.adoptSuggestions({
        VIPSuggestion {.handle = u"+15550101"_s, .name = u"Maya"_s},
        VIPSuggestion {.handle = u"+15550102"_s, .name = u"Existing"_s},
        VIPSuggestion {.handle = u"sam@example.com"_s},
    });
    // A second store over the same notifications shows what was really saved, not just what
    // rig.vips holds in memory. It needs a reload() after each change to see it.
    VIPStore reread(rig.prefs.notifications, rig.alerts);
    reread.reload();
    QStringList phones;
    for (const EditableVIP &vip : reread.contacts())
        phones << vip.phone + u'=' + vip.name;
    EXPECT_EQ(phones,
        (QStringList {u"+15550102=Existing"_s, u"+15550101=Maya"_s, u"sam@example.com=sam@example.com"_s}));
    EXPECT_EQ(page.header(), u"ANYONE ELSE"_s);
    EXPECT_EQ(page.previewCaption(), u"A text from Maya pins like this until you deal with it."_s);

    // Two VIPs remain after this, but the caption no longer names Maya and speaks of "a VIP"
    // instead.
    page.setPinned(false, u"+15550101"_s);
    EXPECT_FALSE(page.isPinned(u"+15550101"_s));
    reread.reload();
    EXPECT_EQ(reread.contacts().size(), 2);
    EXPECT_EQ(page.previewCaption(), u"A text from a VIP pins like this until you deal with it."_s);

    page.setPinned(true, u"+15550101"_s);
    EXPECT_TRUE(page.isPinned(u"+15550101"_s));
    reread.reload();
    EXPECT_EQ(reread.contacts().size(), 3);

    // Takes off Existing too, who was a VIP before the page opened; only with nobody left does the
    // caption say that nothing will get through.
    for (const QString &handle : {u"+15550101"_s, u"+15550102"_s, u"sam@example.com"_s})
        page.setPinned(false, handle);
    EXPECT_EQ(page.previewCaption(),
        u"Nothing will reach the notch. You can change this any time in Preferences › Text VIPs."_s);
}

// The suggestions and the embedded picker both read the address books, which answer one thread at a
// time: both reads run on the one contacts queue, one after the other.
TEST(OnboardingVipPage, SuggestionsAndThePickerReadTheContactsOnTheOneQueue)
{
    OnboardingRig rig;
    ChatDatabase &chat = rig.grantAccess();
    const qint64 maya = chat.addHandle(u"+15550123"_s);
    const qint64 thread = chat.addChat(u"iMessage;-;+15550123"_s, 1);
    chat.addMessage(2, u"see you at six"_s, maya, {thread});
    // Has no WHERE clause, so it changes every chat and message row, the old note included.
    chat.exec(u"UPDATE chat SET style = 45; UPDATE message SET date = 9000000000000000000;"_s);

    FakeContactsStore store;
    // The number matches the handle in the chat above. The suggestion comes from the messages and
    // its name from here, which is how "Maya Lin" is reached.
    store.setContacts({{u"m"_s, u"Maya Lin"_s, {u"+15550123"_s}, {}, std::nullopt}});
    std::mutex mutex;
    QStringList threads;
    std::atomic<int> reading {0};
    std::atomic<int> most {0};
    // Runs inside each read, on the reading thread, hence the lock around the list and the atomic
    // counters. A second read starting before the first ended would see now as 2 and leave that in
    // most.
    store.setOnRead([&] {
        const int now = ++reading;
        most = std::max(most.load(), now);
        // Sixteen bytes hold 15 characters and the closing zero, the limit for a thread name on
        // Linux, so "com.brevane.contacts" reads back as "com.brevane.con".
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard lock(mutex);
            threads << QString::fromLatin1(name);
        }
        --reading;
    });

    // Having access, the page starts loading its suggestions by itself; start() below asks for the
    // picker's read. The page is declared after the store and the counters, so it is destroyed
    // before what its reads use.
    VIPPickerPageModel page(rig.perms, rig.vips, &store, rig.contactsQueue);
    page.picker()->start();
    ASSERT_TRUE(waitUntil(
        [&] { return !page.loading() && page.picker()->state() == ContactsPickerModel::State::ready; },
        30000));
    EXPECT_EQ(page.suggestions().value(0).name, u"Maya Lin"_s);
    // Two entries, one for each read: this also proves that both reads took place, without which a
    // maximum of 1 would say little.
    EXPECT_EQ(threads, (QStringList {u"com.brevane.con"_s, u"com.brevane.con"_s}));
    EXPECT_EQ(most.load(), 1);
}

} // namespace
} // namespace brevane

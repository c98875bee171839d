/*
 * Exercises pane selection in the Preferences state at three depths: the model alone, its QML view
 * fed synthetic input, and the window or feature that hosts them. A request travels as a string,
 * either set on the settings model or carried in a posted notification. The model takes it,
 * selects the pane and leaves the request empty, and the view then moves the pill and swaps the
 * detail page. The fixtures lean on PrefsRig for settings, inputs and a QML engine, so inputs must
 * be filled in before the model is made. Key and mouse events are delivered synchronously, which
 * lets results be read on the next line; waitUntil appears where the content arrives later.
 */
#include "app/base/app_context.h"
#include "app/base/keychain.h"
#include "app/prefs/preferences_window.h"
#include "app/prefs/prefs_feature.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickView>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

constexpr char kView[] = "import Brevane\nPreferencesView {}\n";

// sendEvent delivers straight to the window and returns after the handlers ran, so a caller can
// check the pane at once. The event sits on the stack, which sendEvent allows and postEvent would
// not.
void pressKey(QWindow *window, Qt::Key key)
{
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
}

struct PreferencesModelTest : ::testing::Test
{
    PrefsRig rig;
    // Members initialise in declaration order, so the rig has to stay above this line. The
    // reference is good until make() runs again, because that replaces the model it points to.
    PreferencesModel &prefs = rig.make();
};

TEST_F(PreferencesModelTest, StartsOnGeneralWithTheTenRowsInOrder)
{
    EXPECT_EQ(prefs.pane(), PrefPane::general);
    const QVariantList rows = PreferencesModel::panes();
    QStringList titles;
    for (const QVariant &row : rows)
        titles << row.toMap().value(u"title"_s).toString();
    EXPECT_EQ(titles,
        (QStringList {u"General"_s, u"Text VIPs"_s, u"Email VIPs"_s, u"Panel"_s, u"Alerts"_s, u"Triage"_s,
            u"AI"_s, u"Advanced"_s, u"Recent Notifications"_s, u"About"_s}));
    const QVariantMap page = prefs.page();
    EXPECT_EQ(page.value(u"title"_s), u"General"_s);
    EXPECT_EQ(page.value(u"subtitle"_s), u"Startup, displays, privacy and updates"_s);
}

TEST_F(PreferencesModelTest, ARequestIsTakenOnceAndOnlyAnExactRawValueSelects)
{
    struct Case
    {
        QString request;
        // Empty means the request names no pane and the selection must stay where it was.
        std::optional<PrefPane> selected;
    };
    const Case cases[] = {
        {u"triage"_s, PrefPane::triage},
        {u"Triage"_s, std::nullopt},
        {u"panel"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"widgets"_s, PrefPane::widgets},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        // Each round starts from Alerts, which none of the requests names, so a refused request
        // shows as Alerts still selected and not as a leftover of the round before. For example
        // "panel" is a title, not a raw value (that pane's is "widgets"), and leaves Alerts.
        prefs.select(u"alerts"_s);
        rig.settings.setRequestedPrefsPane(c.request);
        // Holds for the refused requests too: an unknown or empty value is dropped, not kept for
        // later.
        EXPECT_EQ(rig.settings.requestedPrefsPane(), std::nullopt) << "consumed at once";
        EXPECT_EQ(prefs.pane(), c.selected.value_or(PrefPane::alerts));
        if (c.selected) {
            EXPECT_FALSE(prefs.paneAnimated()) << "a requested pane jumps";
        }
    }
    // Relies on "widgets" being the last case in the table; a case added after it changes the
    // expected title.
    EXPECT_EQ(prefs.page().value(u"title"_s), u"Panel"_s);

    // A press and a keyboard move slide the pill.
    prefs.select(u"ai"_s);
    EXPECT_TRUE(prefs.paneAnimated());
}

TEST(PreferencesModelRequestTest, ARequestMadeBeforeTheStateExistsIsHonouredWhenItOpens)
{
    PrefsRig rig;
    // Set before rig.make(), so there is no model yet to hear of the change: the request has to
    // wait in the settings until it is picked up.
    rig.settings.setRequestedPrefsPane(u"about"_s);
    PreferencesWindow window(rig.qml.engine(), rig.make(), nullptr);
    window.open();
    EXPECT_EQ(rig.prefs->pane(), PrefPane::about);
    EXPECT_EQ(rig.settings.requestedPrefsPane(), std::nullopt);
}

struct PreferencesViewTest : ::testing::Test
{
    void SetUp() override
    {
        view = rig.load(kView);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // `view` without checking it again.
        ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
        // As the window opens: the sidebar has the keyboard.
        child(view, "prefsSidebar")->forceActiveFocus();
    }

    [[nodiscard]] QQuickItem *row(const QString &raw) const
    {
        // The temporary string lives until the end of the full expression, so the pointer from
        // c_str() is valid for the whole call to child().
        return child(view, ("paneRow_" + raw.toStdString()).c_str());
    }
    [[nodiscard]] QString detailTitle() const
    {
        // The page the detail let go of goes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Without the flush above, the outgoing page could still be in the tree and its own
        // "paneTitle" be found first. No title at all reads as an empty string, which fails the
        // comparison in the caller.
        QQuickItem *title = child(child(view, "prefsDetail"), "paneTitle");
        return title ? title->property("text").toString() : QString();
    }
    void click(QQuickItem *item) const
    {
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Qt separates the button that caused the event from the buttons held after it: left
            // is the cause both times, but on release it is no longer held.
            QMouseEvent event(type, at, at, rig.qml.window()->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(rig.qml.window(), &event);
        }
    }
    void key(Qt::Key key) const { pressKey(rig.qml.window(), key); }

    PrefsRig rig;
    QQuickItem *view = nullptr;
};

TEST_F(PreferencesViewTest, ThePillSitsOnTheSelectedRowAndOnlyTwoRowsHaveHeaders)
{
    QQuickItem *pill = child(view, "selectionPill");
    ASSERT_NE(pill, nullptr);
    auto pillOn = [&](const QString &raw) {
        QQuickItem *target = row(raw);
        // Compares tops in scene coordinates, since pill and row may have different parents; half
        // a pixel absorbs rounding.
        return qAbs(pill->mapToScene({0, 0}).y() - target->mapToScene({0, 0}).y()) < 0.5;
    };
    EXPECT_TRUE(pillOn(u"general"_s));
    EXPECT_EQ(detailTitle(), u"General"_s);

    for (const QVariant &entry : PreferencesModel::panes()) {
        const QString raw = entry.toMap().value(u"rawValue"_s).toString();
        QQuickItem *header = child(view, ("sectionHeader_" + raw.toStdString()).c_str());
        ASSERT_NE(header, nullptr);
        // A header item exists for every row, and is hidden where the row starts no section, so
        // the lookup must succeed even when no text is expected.
        const QString expected = raw == u"recent"_s ? u"Insights"_s
            : raw == u"about"_s                     ? u"Brevane"_s
                                                    : QString();
        EXPECT_EQ(header->isVisible(), !expected.isEmpty()) << raw.toStdString();
        if (!expected.isEmpty()) {
            EXPECT_EQ(header->property("text").toString(), expected);
        }
    }

    // A requested pane jumps there without animation.
    rig.settings.setRequestedPrefsPane(u"triage"_s);
    // Read with no wait in between: a pill still sliding from General would be far more than half
    // a pixel away.
    EXPECT_TRUE(pillOn(u"triage"_s));
    EXPECT_EQ(detailTitle(), u"Triage"_s);
}

TEST_F(PreferencesViewTest, RowsAreReadByTitleAndTheSelectedOneAsSelected)
{
    QQuickItem *general = row(u"general"_s);
    QQuickItem *panel = row(u"widgets"_s);
    EXPECT_EQ(accessibleName(panel), u"Panel"_s);
    auto selected = [](QQuickItem *item) {
        // Accessible is an attached property, so the name resolves only through the item's QML
        // context, where that type is imported.
        return QQmlProperty(item, u"Accessible.selected"_s, qmlContext(item)).read().toBool();
    };
    EXPECT_TRUE(selected(general));
    EXPECT_FALSE(selected(panel));
    click(panel);
    EXPECT_EQ(rig.prefs->pane(), PrefPane::widgets);
    EXPECT_TRUE(selected(panel));
    EXPECT_FALSE(selected(general));
    EXPECT_EQ(detailTitle(), u"Panel"_s);
}

TEST_F(PreferencesViewTest, UpAndDownMoveTheSelectionWithoutWrapping)
{
    key(Qt::Key_Up);
    EXPECT_EQ(rig.prefs->pane(), PrefPane::general);
    // Ten rows make nine steps from General, index 0, to About, index 9.
    for (int i = 0; i < 9; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(rig.prefs->pane(), PrefPane::about);
    key(Qt::Key_Down);
    key(Qt::Key_Left);
    key(Qt::Key_Right);
    EXPECT_EQ(rig.prefs->pane(), PrefPane::about);
    // One Up reaching Recent shows that the extra Down was dropped at the end, not counted.
    key(Qt::Key_Up);
    EXPECT_EQ(rig.prefs->pane(), PrefPane::recent);
}

TEST(PreferencesWindowTest, MadeOnceFixedInSizeAndItsStateSurvivesClosing)
{
    PrefsRig rig;
    PreferencesWindow window(rig.qml.engine(), rig.make(), nullptr);
    EXPECT_EQ(window.window(), nullptr) << "made on the first open only";
    window.open();
    QQuickView *first = window.window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->status(), QQuickView::Ready) << first->errors().value(0).toString().toStdString();
    EXPECT_EQ(first->title(), u"Brevane Preferences"_s);
    EXPECT_EQ(first->size(), QSize(720, 560));
    EXPECT_EQ(first->minimumSize(), first->maximumSize()) << "not resizable";
    EXPECT_TRUE(first->flags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(first->flags().testFlag(Qt::WindowMinimizeButtonHint));

    rig.prefs->select(u"ai"_s);
    // Closing must hide the window and not destroy it, as `first` is used again below.
    first->close();
    EXPECT_FALSE(first->isVisible());
    window.open();
    EXPECT_EQ(window.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(rig.prefs->pane(), PrefPane::ai) << "closing keeps the selection";
}

// Closing the window only hides it: a revealed token is forgotten then, and the next open shows it
// masked.
TEST(PreferencesWindowTest, ClosingTheWindowForgetsARevealedToken)
{
    const QString token = u"Lk7r_2bW-qN9xP4sT1vC8mD3eF6gH0jK5nM2sR9uY4w"_s;
    TempHome home;
    auto secrets = std::make_shared<FakeSecretStore>();
    secrets->setItem(u"local-api-token"_s, token);
    // Declared before the rig so that it outlives the model, which is handed a plain pointer to
    // it.
    Keychain keychain {secrets};
    PrefsRig rig;
    rig.inputs.keychain = &keychain;
    PreferencesWindow window(rig.qml.engine(), rig.make(), nullptr);
    rig.prefs->select(u"advanced"_s);
    window.open();
    // Looks the field up afresh at each call and gives an empty string when it is absent, so
    // waiting for text covers both a page not yet built and a token not yet loaded.
    const auto shownToken = [&] {
        QQuickItem *field = child(window.window()->rootObject(), "apiToken");
        return field ? field->property("text").toString() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !shownToken().isEmpty(); }, 30000));
    rig.prefs->advanced()->toggleRevealed();
    EXPECT_EQ(shownToken(), token);

    window.window()->close();
    // No wait here: the token has to be dropped as part of the close itself.
    EXPECT_FALSE(rig.prefs->advanced()->apiTokenRevealed());
    EXPECT_TRUE(shownToken().isEmpty()) << "nothing of the token is held while the window is closed";

    window.open();
    ASSERT_TRUE(waitUntil([&] { return !shownToken().isEmpty(); }, 30000));
    // The mask is 24 bullets for a token of 43 characters, so it does not give the length away.
    EXPECT_EQ(shownToken(), QString(24, QChar(0x2022)));
}

// The prefs feature over the rig's inputs, its launch steps run.
struct PrefsFeatureRig
{
    PrefsFeatureRig()
    {
        for (const LaunchStep &step : prefs.launchSteps()) {
            // A step may come without anything to run, and is passed over.
            if (step.run)
                step.run();
        }
    }

    PrefsRig rig;
    AppContext context {rig.scheduler, rig.defaults, rig.notifications};
    // The feature makes its own model from these inputs; rig.make() is not called, so rig.prefs
    // stays null and tests must go through prefs.preferences(). The rig and the context come first
    // because this refers to both.
    PrefsFeature prefs {context, rig.inputs, {}};
};

TEST(PrefsFeatureTest, TheOpenNotificationOpensTheWindowOnAPaneItNames)
{
    PrefsFeatureRig feature;
    PrefsRig &rig = feature.rig;
    PrefsFeature &prefs = feature.prefs;
    rig.notifications.post(u"BrevaneOpenPreferences"_s);
    QQuickView *window = prefs.preferencesWindow().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prefs.preferences().pane(), PrefPane::general);

    // "Set up a Focus…" names the pane in the user info; anything but a string is no request.
    rig.notifications.post(u"BrevaneOpenPreferences"_s, {{u"pane"_s, u"triage"_s}});
    EXPECT_EQ(prefs.preferences().pane(), PrefPane::triage);
    EXPECT_EQ(rig.settings.requestedPrefsPane(), std::nullopt);
    // The number 3 is ignored as a pane but the notification still opens the window, so Triage
    // stays selected.
    rig.notifications.post(u"BrevaneOpenPreferences"_s, {{u"pane"_s, 3}});
    EXPECT_EQ(prefs.preferences().pane(), PrefPane::triage);
    EXPECT_EQ(prefs.preferencesWindow().window(), window);
}

// "Check for Updates…" opens General on its update line, at the bottom of the page, on a second
// request too after the person scrolled back up.
TEST(PrefsFeatureTest, ASectionNamedInTheOpenNotificationIsScrolledIntoView)
{
    PrefsFeatureRig feature;
    PrefsRig &rig = feature.rig;
    PrefsFeature &prefs = feature.prefs;
    const QVariantMap updates {{u"pane"_s, u"general"_s}, {u"section"_s, u"updatesCard"_s}};
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE(request);
        rig.notifications.post(u"BrevaneOpenPreferences"_s, updates);
        QQuickView *window = prefs.preferencesWindow().window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(prefs.preferences().pane(), PrefPane::general);
        // Polled until true, with both items looked up each time because the page may be replaced
        // between polls. A contentY of 0 is refused, so the card counts as in view only once the
        // form has really scrolled, and it must fit whole inside the visible area.
        const auto inView = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickItem *form = child(window->rootObject(), "settingsForm");
            QQuickItem *card = child(window->rootObject(), "updatesCard");
            if (!form || !card || form->property("contentY").toReal() <= 0)
                return false;
            const QRectF shown = form->mapRectToScene(QRectF(0, 0, form->width(), form->height()));
            return shown.contains(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())));
        };
        EXPECT_TRUE(waitUntil(inView, 30000)) << "the update line in view";
        // The section is cleared once used; the same section can then be asked for again in the
        // second round.
        EXPECT_EQ(prefs.preferences().requestedSection(), QString());
        // Back to the top, so the second round cannot pass on the scroll position left by the
        // first.
        child(window->rootObject(), "settingsForm")->setProperty("contentY", 0);
    }
}

} // namespace
} // namespace brevane

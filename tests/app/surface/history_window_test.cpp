/*
 * Drives the history window through its real store and checks what the QML scene shows. Each test
 * starts from a fresh store and window. Cards go in through the store, the manual clock sets their
 * ages, and the window is then opened and its items are looked up by object name. Nothing can be
 * looked up before the first open, because the window has no view until then. Work that finishes
 * later, such as row creation and the key lookup, is waited for before it is checked.
 */
#include "app/base/keychain.h"
#include "app/base/palette.h"
#include "app/cards/history_store.h"
#include "app/surface/history_window.h"
#include "core/cards/activity_item.h"
#include "platform/paths/paths.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/fake_secret_store.h"

#include <QColor>
#include <QDir>
#include <QMouseEvent>
#include <QQuickView>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The history window over a real history store (its key in a fake Keychain,
// its file in a temporary home) on a manual clock.
struct HistoryWindowTest : ::testing::Test
{
    // The folder is made before the store is built. If that fails, the fatal assertion keeps the
    // test body from running, so no test dereferences the empty pointers.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Paths::applicationSupport()));
        history = std::make_unique<HistoryStore>(rig.scheduler, keychain);
        window = std::make_unique<HistoryWindow>(rig.qml.engine(), *history, rig.scheduler);
    }
    void TearDown() override
    {
        // The window was built on a reference to the store, so it goes first.
        window.reset();
        history.reset();
    }

    // A missing message and an empty one are different inputs here: nullopt and an empty string
    // both reach the store as given.
    void record(
        const QString &title, std::optional<QString> message, bool held, const QString &symbol = u"bell"_s)
    {
        history->record(
            ActivityItem {.title = title, .message = std::move(message), .symbol = symbol, .duration = 5},
            held);
    }

    // Valid only after open(): before that window() is null and this would dereference it.
    [[nodiscard]] QQuickItem *view() const { return window->window()->rootObject(); }
    [[nodiscard]] QList<QQuickItem *> rows() const
    {
        QList<QQuickItem *> found;
        QQuickItem *list = child(view(), "historyList");
        // A list view's rows are children of its content item, next to other items that are not
        // rows, hence the filter on the object name.
        const QList<QQuickItem *> items = list->property("contentItem").value<QQuickItem *>()->childItems();
        for (QQuickItem *item : items) {
            if (item->objectName() == u"historyRow"_s)
                found.append(item);
        }
        // Child order need not follow the order on screen, so rows are sorted by y: index 0 is the
        // topmost row.
        std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return found;
    }
    [[nodiscard]] static QString text(QQuickItem *row, const char *name)
    {
        return child(row, name)->property("text").toString();
    }

    // Declaration order matters: the keychain is initialised from `secrets`, which must therefore
    // come before it.
    NotchViewRig rig;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    Keychain keychain {secrets};
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<HistoryWindow> window;
};

TEST_F(HistoryWindowTest, OpensOnceAndIsReusedWhereTheUserLeftIt)
{
    EXPECT_EQ(window->window(), nullptr) << "made on the first open only";
    int opened = 0;
    ObservationToken token =
        rig.notifications.observe(u"BrevaneOpenHistory"_s, nullptr, [&](const QVariantMap &) {
            window->open();
            ++opened;
        });
    // The window is read straight after the post with no wait, so the observer has to have run by
    // the time post() returns.
    rig.notifications.post(u"BrevaneOpenHistory"_s);
    QQuickView *first = window->window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), u"Recent Notifications"_s);
    EXPECT_EQ(first->size(), QSize(380, 460));
    EXPECT_EQ(first->minimumSize(), first->maximumSize()) << "not resizable";
    EXPECT_TRUE(first->flags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->status(), QQuickView::Ready) << first->errors().value(0).toString().toStdString();

    // A position set by hand shows whether a second open moves the window. Closing only hides it,
    // so the pointer in `first` stays usable.
    first->setPosition(40, 50);
    first->close();
    rig.notifications.post(u"BrevaneOpenHistory"_s);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(window->window(), first) << "the same window again";
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->position(), QPoint(40, 50)) << "not centred again";
}

TEST_F(HistoryWindowTest, AnEmptyHistorySaysSoAndCannotBeCleared)
{
    window->open();
    EXPECT_TRUE(child(view(), "historyEmpty")->isVisible());
    EXPECT_FALSE(child(view(), "historyList")->isVisible());
    EXPECT_FALSE(child(view(), "historyClear")->isEnabled());
    EXPECT_EQ(text(view(), "historyFooter"), u"Kept on this computer only \u00B7 last 200 cards"_s);
}

TEST_F(HistoryWindowTest, RowsShowEachCardNewestFirst)
{
    const QString longTitle = u"A title far too long for one line of the history window, which cuts it"_s;
    const QString longMessage =
        u"A message long enough to need more than two lines in a window this narrow, so "
        u"that the row cuts it after the second line and ends it with an ellipsis."_s;
    // On the manual clock Ann is recorded at 0 s, the build at 120 s, the long card and Bea both
    // at 150 s, and the window opens at 155 s. The ages are then 155, 35, 5 and 5 seconds; 155
    // seconds is shown as 2 whole minutes. Bea and the long card share a time, so the later
    // recorded one has to come first.
    record(u"Ann"_s, u"On my way"_s, false, u"message.fill"_s);
    rig.scheduler.advance(120);
    record(u"Build finished"_s, std::nullopt, true);
    rig.scheduler.advance(30);
    record(longTitle, longMessage, false);
    record(u"Bea"_s, u""_s, false);
    rig.scheduler.advance(5);
    window->open();
    // The checks below index up to 3, so the test stops here unless all four rows exist.
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 4; }));
    const QList<QQuickItem *> shown = rows();
    {
        SCOPED_TRACE("newest first, how long ago as of the opening");
        EXPECT_EQ(text(shown[0], "historyRowTitle"), u"Bea"_s);
        EXPECT_EQ(text(shown[0], "historyRowDate"), u"5 seconds ago"_s);
        EXPECT_EQ(text(shown[2], "historyRowTitle"), u"Build finished"_s);
        EXPECT_EQ(text(shown[2], "historyRowDate"), u"35 seconds ago"_s);
        EXPECT_EQ(text(shown[3], "historyRowTitle"), u"Ann"_s);
        EXPECT_EQ(text(shown[3], "historyRowDate"), u"2 minutes ago"_s);
    }
    {
        SCOPED_TRACE("a held card: the badge and a grey symbol; a shown one: no badge, the accent");
        EXPECT_TRUE(child(shown[2], "historyRowHeld")->isVisible());
        EXPECT_FALSE(child(shown[3], "historyRowHeld")->isVisible());
        const QColor secondary = view()->property("secondaryColour").value<QColor>();
        EXPECT_EQ(child(shown[2], "historyRowSymbol")->property("tint").value<QColor>(), secondary);
        EXPECT_EQ(child(shown[3], "historyRowSymbol")->property("tint").value<QColor>(),
            view()->property("accent").value<QColor>());
        // Were the two colours equal, the tint checks above could not tell a held card from a
        // shown one.
        EXPECT_NE(secondary, view()->property("accent").value<QColor>());
    }
    {
        SCOPED_TRACE("no message, or an empty one: the header line alone");
        // Row 0 has an empty message and row 2 has none at all; both must hide the message line.
        EXPECT_FALSE(child(shown[0], "historyRowMessage")->isVisible());
        EXPECT_FALSE(child(shown[2], "historyRowMessage")->isVisible());
        EXPECT_TRUE(child(shown[3], "historyRowMessage")->isVisible());
        EXPECT_LT(shown[2]->height(), shown[3]->height());
    }
    {
        SCOPED_TRACE("a long title is cut to one line, a long message to two");
        QQuickItem *title = child(shown[1], "historyRowTitle");
        EXPECT_TRUE(title->property("truncated").toBool());
        EXPECT_EQ(title->property("lineCount").toInt(), 1);
        QQuickItem *message = child(shown[1], "historyRowMessage");
        EXPECT_TRUE(message->property("truncated").toBool());
        EXPECT_EQ(message->property("lineCount").toInt(), 2);
        EXPECT_FALSE(child(shown[3], "historyRowTitle")->property("truncated").toBool())
            << "a short one whole";
        // The date beside the long title still shows whole.
        EXPECT_FALSE(child(shown[1], "historyRowDate")->property("truncated").toBool());
    }
    {
        SCOPED_TRACE("the footer names the cap, not the count");
        EXPECT_EQ(text(view(), "historyFooter"), u"Kept on this computer only \u00B7 last 200 cards"_s);
    }
}

TEST_F(HistoryWindowTest, ClearEmptiesTheListAtOnceAndTheFile)
{
    record(u"Ann"_s, u"On my way"_s, false);
    window->open();
    QQuickItem *clear = child(view(), "historyClear");
    ASSERT_TRUE(clear->isEnabled());
    // The centre of the button in scene coordinates, which in a QQuickView are also the window's
    // coordinates that a mouse event expects.
    const QPointF at = clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event: left is still down on the press and
        // no longer down on the release.
        QMouseEvent event(type, at, at, window->window()->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the click's effect can be checked without
        // waiting.
        QCoreApplication::sendEvent(window->window(), &event);
    }
    EXPECT_TRUE(history->entries().isEmpty());
    EXPECT_TRUE(child(view(), "historyEmpty")->isVisible());
    EXPECT_FALSE(clear->isEnabled());
    // Saved at once (once the keyring has answered for the key), the key kept: a new run finds an
    // empty history.
    ASSERT_TRUE(waitUntil([&] { return !history->keyPending(); }));
    EXPECT_TRUE(secrets->item(HistoryStore::kKeyAccount).has_value());
    // Dropped so that the second store does not get its key from what the first one left in the
    // cache.
    keychain.clearCache();
    const HistoryStore again(rig.scheduler, keychain);
    // A store still waiting for its key could look empty for that reason alone, so the emptiness
    // below counts only after the key has arrived.
    ASSERT_TRUE(waitUntil([&] { return !again.keyPending(); }));
    EXPECT_TRUE(again.entries().isEmpty());
}

} // namespace
} // namespace brevane

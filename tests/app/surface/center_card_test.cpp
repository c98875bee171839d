/*
 * Tests the window that shows the current card in the middle of the screen: when it appears, its
 * size and place, when it takes the keyboard, and its shape when no compositor runs. A test posts
 * to or dismisses from the model and then calls publish(), which tells the controller whether
 * there is a card and whether the setting is on. setUp() has to come first for there to be a
 * window; before it the controller only remembers its flags. Changes of a card's height arrive on
 * later frames without any call, so tests that depend on them run the event loop.
 */
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/messages/ai_store.h"
#include "app/surface/center_card_controller.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_overlay_windows.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"
#include "tests/fakes/temp_home.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The bounds of every visible item under `item` that draws something, in its window.
QRectF drawnBounds(const QQuickItem &item)
{
    // Leaving here drops the whole subtree. A child's own opacity stays 1 under a transparent
    // parent, so looking at the children would count things that are never seen.
    if (!item.isVisible() || item.opacity() <= 0)
        return {};
    // Plain containers draw nothing and add only an empty rectangle, which leaves the union
    // unchanged, but their children are still measured. Clipping by a parent is not taken into
    // account.
    QRectF bounds = item.flags().testFlag(QQuickItem::ItemHasContents)
        ? item.mapRectToScene(item.boundingRect())
        : QRectF();
    const QList<QQuickItem *> children = item.childItems();
    for (const QQuickItem *child : children)
        bounds |= drawnBounds(*child);
    return bounds;
}

class CenterCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = std::make_unique<ActivityModel>(scheduler);
        // The empty weak pointer means the store has no alerts object to reach.
        aiStore = std::make_unique<AIStore>(notifications, keychain, std::weak_ptr<UserAlerts> {});
    }
    // Runs what is still waiting on the main queue while the members exist; the fixture is
    // destroyed only after this.
    void TearDown() override { drainMainQueue(); }

    // What the shell does for every current card.
    void publish(bool showCardsInCenter)
    {
        controller.currentCardChanged(model->hasCurrent(), showCardsInCenter);
    }

    // Null in three cases: no window yet, a window without its root item, or no card shown so far.
    QQuickItem *centerCard() const
    {
        QQuickItem *root = controller.panel() ? controller.panel()->rootObject() : nullptr;
        return root ? root->findChild<QQuickItem *>(QStringLiteral("centerCard")) : nullptr;
    }

    TempHome home;
    ManualScheduler scheduler;
    std::unique_ptr<ActivityModel> model;
    NotificationCenter notifications;
    Keychain keychain {std::make_shared<FakeSecretStore>()};
    std::unique_ptr<AIStore> aiStore;
    QmlTestEngine qml;
    // A compositor runs unless a test stops it.
    FakeOverlayWindows overlay;
    // Declared last and so destroyed first, before the overlay, engine, store and model it was
    // given.
    CenterCardController controller {&overlay};
};

TEST_F(CenterCardTest, BeforeSetUpOnlyTheFlagsAreKept)
{
    controller.setHiddenFromCapture(false);
    EXPECT_FALSE(controller.hiddenFromCapture());
    model->post(ActivityItem {.title = QStringLiteral("Hi"), .persistent = true});
    publish(true);
    // The decision to show is remembered even though there is no window to carry it out.
    EXPECT_TRUE(controller.lastVisible());
    // Must cope with having no window, and must not create one.
    controller.update();
    EXPECT_EQ(controller.panel(), nullptr);
}

TEST_F(CenterCardTest, ShowsAndHidesWithTheCurrentCard)
{
    controller.setUp(*model, *aiStore, nullptr, qml.engine());
    QQuickView *panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->rootObject(), nullptr) << "the centre card's QML did not load";
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(controller.hiddenFromCapture());
    EXPECT_EQ(centerCard(), nullptr) << "the card view is made with the first card";

    // A second set-up keeps the window.
    controller.setUp(*model, *aiStore, nullptr, qml.engine());
    EXPECT_EQ(controller.panel(), panel);

    // The setting off: a card does not show.
    model->post(ActivityItem {
        .title = QStringLiteral("Ada"), .message = QStringLiteral("Lunch?"), .persistent = true});
    publish(false);
    EXPECT_FALSE(controller.lastVisible());
    EXPECT_FALSE(panel->isVisible());

    // The same card as before; only the setting has changed, so it alone makes the window appear.
    publish(true);
    EXPECT_TRUE(controller.lastVisible());
    EXPECT_TRUE(panel->isVisible());
    QQuickItem *const made = centerCard();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    EXPECT_TRUE(made->property("floating").toBool());

    // Width from the screen, height at least 80, centred on the available area, in a window with
    // room for the card's shadow around it: nothing the window draws is cut at its edges.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Mapping to the scene gives window coordinates, and adding the window's position turns them
    // into screen coordinates, comparable with the available area.
    const QRectF cardOnScreen = made->mapRectToScene(made->boundingRect()).translated(panel->position());
    EXPECT_EQ(int(cardOnScreen.width()), int(controller.cardWidth()));
    EXPECT_GE(panel->height(), int(CenterCardController::kMinimumHeight));
    // A tolerance of 1 because windows sit on whole pixels: a centre that falls between two pixels
    // has to round one way.
    EXPECT_NEAR(cardOnScreen.center().x(), area.center().x(), 1);
    EXPECT_NEAR(panel->geometry().center().x(), area.center().x(), 1);
    const QRectF everything = drawnBounds(*panel->contentItem());
    EXPECT_GT(everything.width(), cardOnScreen.width()) << "the shadow reaches beyond the card";
    EXPECT_TRUE(QRectF(QPointF(0, 0), panel->size()).contains(everything))
        << everything.x() << ", " << everything.y() << " " << everything.width() << " x "
        << everything.height();

    // The last card goes: the window is ordered out and draws nothing.
    model->dismiss(model->current()->id);
    publish(true);
    EXPECT_FALSE(controller.lastVisible());
    EXPECT_FALSE(panel->isVisible());
    // An item's visibility does not follow its window's, so this shows that the card itself was
    // hidden as well.
    EXPECT_FALSE(made->isVisible());

    // The next card shows in the same view.
    model->post(ActivityItem {.title = QStringLiteral("Bo"), .persistent = true});
    publish(true);
    // The same pointer as before: hiding keeps the view, and the next card is put into it.
    EXPECT_EQ(centerCard(), made);
    EXPECT_TRUE(made->isVisible());
}

TEST_F(CenterCardTest, ATextCardTakesTheKeyboardOnlyWhenItsReplyFieldIsClicked)
{
    controller.setUp(*model, *aiStore, nullptr, qml.engine());
    QQuickView &panel = *controller.panel();
    // The reply handle is what gives this card a reply field to click.
    model->post(ActivityItem {.title = QStringLiteral("Ada"),
        .persistent = true,
        .replyHandle = QStringLiteral("+15550100"),
        .openURL = QStringLiteral("sms:+15550100")});
    publish(true);
    ASSERT_NE(centerCard(), nullptr);
    EXPECT_EQ(centerCard()->property("bottomRow").toString(), QStringLiteral("reply"));
    EXPECT_TRUE(panel.flags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "shown without taking the keyboard";

    QQuickItem *field = centerCard()->findChild<QQuickItem *>(QStringLiteral("replyField"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel.isExposed(); }, 5000));
    // The application in front has the keyboard (offscreen activates every window shown).
    QWindow front;
    front.show();
    front.requestActivate();
    // Without this the final check could pass for the wrong reason, as the window might already be
    // active before the click.
    ASSERT_TRUE(waitUntil([&] { return front.isActive() && !panel.isActive(); }));
    const QPointF at = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));
    // A click needs both halves. The buttons argument names what is still held after the event, so
    // it is the left button on the press and none on the release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, at, panel.mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // Sent straight to the window, so it arrives even while the window refuses focus.
        QCoreApplication::sendEvent(&panel, &click);
    }
    // Two stages: the window first drops the flag that refuses focus, and only then can it become
    // active and hand the keyboard to the field.
    EXPECT_TRUE(waitUntil([&] { return !panel.flags().testFlag(Qt::WindowDoesNotAcceptFocus); }))
        << "the click asks for the keyboard";
    EXPECT_TRUE(waitUntil([&] { return panel.isActive() && field->hasActiveFocus(); }, 5000));

    // The next card shows without taking the keyboard again.
    model->post(ActivityItem {.title = QStringLiteral("Note"), .persistent = true});
    publish(true);
    EXPECT_EQ(centerCard()->property("bottomRow").toString(), QStringLiteral("none"));
    // The flag has to be set again for each new card, or one reply would leave all later cards
    // able to take the keyboard.
    EXPECT_TRUE(panel.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST_F(CenterCardTest, FollowsTheCardsHeightBeyondHalfAPoint)
{
    controller.setUp(*model, *aiStore, nullptr, qml.engine());
    model->post(ActivityItem {.title = QStringLiteral("Short"), .persistent = true});
    publish(true);
    const int shortHeight = controller.panel()->height();
    model->post(ActivityItem {.title = QStringLiteral("Long"),
        .message = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"),
        .persistent = true});
    // No shell call: the content's own height change (laid out at the next
    // frame) resizes the window.
    for (int i = 0; i < 50 && controller.panel()->height() <= shortHeight; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_GT(controller.panel()->height(), shortHeight)
        << controller.panel()->rootObject()->implicitHeight();
    // The reported height is the content's own, which can be less than the window's because the
    // window has a smallest height.
    EXPECT_DOUBLE_EQ(controller.lastReportedHeight(), controller.panel()->rootObject()->implicitHeight());
}

class CenterCardShapeTest : public CenterCardTest
{
protected:
    void SetUp() override
    {
        CenterCardTest::SetUp();
        // Set before setUp(), so the controller finds no compositor from the start and the window
        // is shaped for its first card.
        overlay.setCompositing(false);
        controller.setUp(*model, *aiStore, nullptr, qml.engine());
    }

    // No value means the window is whole; an empty region means that nothing of it is left. The
    // tests rely on this difference.
    [[nodiscard]] std::optional<QRegion> shape() const { return overlay.shape(*controller.panel()); }
    // The card's rectangle in the window.
    [[nodiscard]] QRegion card() const
    {
        // Rounds outward to whole pixels, so that a fraction of a pixel at the card's edge is
        // kept: an edge at 10.4 becomes 10, and one at 20.2 becomes 21.
        return centerCard()->mapRectToScene(centerCard()->boundingRect()).toAlignedRect();
    }
    // Lets the window follow the card's height, laid out at the next frames.
    void settle() const
    {
        // A fixed number of passes and not a condition, because the callers also check that late
        // frames change nothing.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

TEST_F(CenterCardShapeTest, WithoutACompositorTheWindowKeepsOnlyTheCard)
{
    EXPECT_EQ(shape(), QRegion()) << "no card, nothing covered";

    model->post(ActivityItem {.title = QStringLiteral("Note"), .persistent = true});
    publish(true);
    ASSERT_NE(centerCard(), nullptr);
    EXPECT_EQ(shape(), card()) << "shaped as it maps, before a frame is drawn";
    settle();
    const QRect window(QPoint(0, 0), controller.panel()->size());
    EXPECT_EQ(shape(), card());
    EXPECT_LT(card().boundingRect().height(), window.height())
        << "a short card in a window of the smallest height: the rest shows the desktop";
    EXPECT_LT(card().boundingRect().width(), window.width()) << "the window has room for the shadow";

    SCOPED_TRACE("a longer card: the shape grows with it");
    model->post(ActivityItem {.title = QStringLiteral("Long"),
        .message = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"),
        .persistent = true});
    // Growth is awaited first, since the shape still fits the old card until the new one has been
    // laid out; settle() then lets the remaining frames pass.
    EXPECT_TRUE(waitUntil([&] { return controller.panel()->height() > window.height(); }));
    settle();
    EXPECT_EQ(shape(), card());
    EXPECT_TRUE(QRect(QPoint(0, 0), controller.panel()->size()).contains(card().boundingRect()));
    EXPECT_GT(controller.panel()->height(), card().boundingRect().height()) << "room for the shadow below";

    SCOPED_TRACE("the cards go, and one comes back after the window was hidden");
    // Two cards were posted, and dismissing one may bring up the other, so this repeats until the
    // model has none.
    while (model->hasCurrent())
        model->dismiss(model->current()->id);
    publish(true);
    EXPECT_EQ(shape(), QRegion());
    model->post(ActivityItem {.title = QStringLiteral("Again"), .persistent = true});
    publish(true);
    EXPECT_EQ(shape(), card()) << "not the empty shape it was hidden with";
}

TEST_F(CenterCardShapeTest, ACompositorStartingOrStoppingSwitchesTheShapeOffAndOn)
{
    model->post(ActivityItem {.title = QStringLiteral("Note"), .persistent = true});
    publish(true);
    settle();
    // Kept as the reference: the card does not change in this test, so the shape must come back
    // exactly.
    const std::optional<QRegion> shaped = shape();
    ASSERT_TRUE(shaped.has_value());
    overlay.setCompositing(true);
    EXPECT_EQ(shape(), std::nullopt) << "blended by the compositor, the window is whole";
    settle();
    EXPECT_EQ(shape(), std::nullopt) << "frames drawn under a compositor leave it whole";
    overlay.setCompositing(false);
    // No card is published in between, so the change of compositor alone has to restore the shape.
    EXPECT_EQ(shape(), shaped);
}

} // namespace
} // namespace brevane

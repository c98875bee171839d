#include "app/surface/edge_glow_controller.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

namespace brevane {
namespace {

struct EdgeGlowTest : ::testing::Test
{
    QmlTestEngine qml;
    ManualScheduler scheduler;
    EdgeGlowController glow {qml.engine(), scheduler};
};

TEST_F(EdgeGlowTest, ClosesTwoPointThreeSecondsAfterItStarts)
{
    glow.flash(CardFlash::red);
    ASSERT_NE(glow.window(), nullptr);
    EXPECT_TRUE(glow.window()->isVisible());
    EXPECT_EQ(glow.window()->geometry(), QGuiApplication::primaryScreen()->geometry());
    scheduler.advance(2.29);
    EXPECT_NE(glow.window(), nullptr);
    scheduler.advance(0.01);
    EXPECT_EQ(glow.window(), nullptr);
}

TEST_F(EdgeGlowTest, ASecondFlashReplacesTheFirstAndLivesItsOwnTime)
{
    glow.flash(CardFlash::red);
    QQuickWindow *first = glow.window();
    scheduler.advance(1.0);
    glow.flash(CardFlash::green);
    EXPECT_NE(glow.window(), nullptr);
    EXPECT_NE(glow.window(), first);
    EXPECT_EQ(scheduler.pendingCount(), 1) << "one close, for the second glow";
    scheduler.advance(2.29);
    EXPECT_NE(glow.window(), nullptr);
    scheduler.advance(0.01);
    EXPECT_EQ(glow.window(), nullptr);
}

TEST_F(EdgeGlowTest, FlashesOncePerCard)
{
    const QUuid card = QUuid::createUuid();
    EXPECT_TRUE(glow.flash(card, CardFlash::orange));
    scheduler.advance(EdgeGlowController::kCloseDelay);
    EXPECT_EQ(glow.window(), nullptr);
    // The same card back from the queue: no second flash.
    EXPECT_FALSE(glow.flash(card, CardFlash::orange));
    EXPECT_EQ(glow.window(), nullptr);
    EXPECT_TRUE(glow.flash(QUuid::createUuid(), CardFlash::orange));
    EXPECT_NE(glow.window(), nullptr);
}

TEST_F(EdgeGlowTest, TheWindowIsClickThroughOnTopAndFramelessWithTheStyleColours)
{
    glow.flash(CardFlash::green);
    ASSERT_NE(glow.window(), nullptr);
    const Qt::WindowFlags flags = glow.window()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QQuickItem *view = glow.window()->contentItem()->childItems().value(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(
        view->property("primaryColor").value<QColor>(), EdgeGlowController::primaryColor(CardFlash::green));
    EXPECT_EQ(view->property("secondaryColor").value<QColor>(),
        EdgeGlowController::secondaryColor(CardFlash::green));
    EXPECT_NE(
        EdgeGlowController::primaryColor(CardFlash::red), EdgeGlowController::primaryColor(CardFlash::green));
    EXPECT_EQ(EdgeGlowController::secondaryColor(CardFlash::red),
        EdgeGlowController::secondaryColor(CardFlash::orange));
    EXPECT_NE(EdgeGlowController::secondaryColor(CardFlash::red),
        EdgeGlowController::secondaryColor(CardFlash::green));
}

TEST_F(EdgeGlowTest, GoneControllerLeavesNoPendingClose)
{
    {
        EdgeGlowController shortLived(qml.engine(), scheduler);
        shortLived.flash(CardFlash::red);
        EXPECT_EQ(scheduler.pendingCount(), 1);
    }
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(3);
}

} // namespace
} // namespace brevane

/*
 * Loads the notch preview from generated QML and checks which scene it draws, how it is described
 * to assistive technology, and its geometry down to the corner pixels. Mode, sample card and held
 * count decide between the idle notch, a pinned card and the held badge. The remaining tests pin
 * the sample card's contents and make sure that the card's buttons inside the preview have no
 * effect.
 */
#include "app/surface/card_actions_object.h"
#include "app/surface/notch_view_actions.h"
#include "app/surface/notch_view_texts.h"
#include "tests/app/surface/notch_view_rig.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickItemGrabResult>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Fills all three places in one arg() call; the last stays empty without a card. preview("silent",
// true, 1) gives mode: "silent"; heldCount: 1; card: NotchViewTexts.sampleCard().
QByteArray preview(const char *mode, bool sample, int heldCount)
{
    return u"import QtQuick\nimport Brevane\nNotchPreview { width: 500; mode: \"%1\"; heldCount: %2%3 }\n"_s
        .arg(QString::fromLatin1(mode), QString::number(heldCount),
            sample ? u"; card: NotchViewTexts.sampleCard()"_s : QString())
        .toUtf8();
}

TEST(NotchPreviewTest, ThreeScenes)
{
    struct Case
    {
        const char *mode;
        bool card;
        int held;
        const char *label;
        bool showsCard;
        bool badge;
    };
    // Without a card the notch is idle whatever the held count, even for silent with 4. With a
    // card, silent shows the badge instead of the card, also for 0 held, and the other modes pin
    // the card. The counts 0, 1 and 2 cover the singular and the plural of the label.
    const Case cases[] = {
        {"triage", false, 0, "Preview: the notch, idle", false, false},
        {"silent", false, 4, "Preview: the notch, idle", false, false},
        {"triage", true, 0, "Preview: a card from Maya pinned in the notch", true, false},
        {"everything", true, 0, "Preview: a card from Maya pinned in the notch", true, false},
        {"vipOnly", true, 0, "Preview: a card from Maya pinned in the notch", true, false},
        {"silent", true, 1, "Preview: Silent mode holding 1 card", false, true},
        {"silent", true, 0, "Preview: Silent mode holding 0 cards", false, true},
        {"silent", true, 2, "Preview: Silent mode holding 2 cards", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            std::string(c.mode) + (c.card ? " with a card, " : " without a card, ") + std::to_string(c.held));
        NotchViewRig rig;
        QQuickItem *view = rig.load(preview(c.mode, c.card, c.held));
        ASSERT_NE(view, nullptr) << rig.errors.toStdString();
        EXPECT_EQ(accessibleName(view), QString::fromLatin1(c.label));
        // One element as assistive technology sees it: the picture with its label, and nothing drawn
        // inside it (the card's texts and buttons, the badge) as elements of their own.
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Graphic);
        EXPECT_EQ(element->text(QAccessible::Name), QString::fromLatin1(c.label));
        EXPECT_EQ(element->childCount(), 0);
        EXPECT_EQ(child(view, "previewHeader")->isVisible(), c.showsCard);
        EXPECT_EQ(child(view, "previewCard")->isVisible(), c.showsCard);
        // The resting notch and the pinned card exclude each other, so the held badge appears
        // together with the notch.
        EXPECT_EQ(child(view, "previewNotch")->isVisible(), !c.showsCard);
        EXPECT_EQ(child(view, "heldBadge")->isVisible(), c.badge);
        if (c.badge) {
            EXPECT_EQ(child(view, "heldBadgeText")->property("text").toString(), u"%1 held"_s.arg(c.held));
        }
    }
}

TEST(NotchPreviewTest, ScalesTheSceneToItsWidth)
{
    NotchViewRig rig;
    QQuickItem *view = rig.load("import QtQuick\nimport Brevane\nNotchPreview { width: 250 }\n");
    ASSERT_NE(view, nullptr) << rig.errors.toStdString();
    // The full scene is 500 × 230, so half the width gives half the height.
    EXPECT_EQ(view->height(), 115);
    // Without a notch on any screen the resting notch is the half-black 110 × 24 tab.
    EXPECT_EQ(child(view, "previewNotch")->width(), 110);
    EXPECT_EQ(child(view, "previewNotch")->height(), 24);
}

TEST(NotchPreviewTest, TheWarmGlowHangsFromTheTopCentre)
{
    NotchViewRig rig;
    QQuickItem *view = rig.load(preview("triage", false, 0));
    ASSERT_NE(view, nullptr) << rig.errors.toStdString();
    QQuickItem *glow = child(view, "glow");
    ASSERT_NE(glow, nullptr);
    // A 90-point circle at the top centre of the 500-point scene, moved 165 right and 120 down.
    EXPECT_EQ(glow->width(), 90);
    // The centre is compared, not the corner, which puts it at 415, 165.
    EXPECT_EQ(glow->x() + glow->width() / 2, 250 + 165);
    EXPECT_EQ(glow->y() + glow->height() / 2, 45 + 120);
}

TEST(NotchPreviewTest, TheSceneHasRoundedCorners)
{
    // Whatever the scene shows, nothing is drawn outside its rounded outline (radius 12): each
    // corner pixel is clear, while the scene is opaque just inside it.
    for (const bool card : {false, true}) {
        SCOPED_TRACE(card ? "with a card" : "at rest");
        NotchViewRig rig;
        QQuickItem *view = rig.load(preview("triage", card, 0));
        ASSERT_NE(view, nullptr) << rig.errors.toStdString();
        // The grab is asynchronous: its image can be used only after ready has been emitted, so
        // the test waits for that signal before reading pixels.
        const QSharedPointer<QQuickItemGrabResult> grab = view->grabToImage();
        ASSERT_FALSE(grab.isNull());
        bool ready = false;
        QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
        ASSERT_TRUE(waitUntil([&] { return ready; }));
        const QImage image = grab->image().convertToFormat(QImage::Format_ARGB32);
        // One pixel per point is needed here, because the positions below are given in points and
        // read as pixels.
        ASSERT_EQ(image.size(), QSize(500, 230));
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        // Pixel (1, 1) is outside the curve as well: its middle lies 10.5 × √2 ≈ 14.8 from the
        // arc's centre at (12, 12), more than the radius of 12. It would catch a corner that is
        // cut less than it should be.
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom),
                 QPoint(1, 1), QPoint(right - 1, 1)}) {
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
        }
        for (const QPoint inside : {QPoint(12, 12), QPoint(right - 12, 12), QPoint(12, bottom - 12)}) {
            EXPECT_EQ(qAlpha(image.pixel(inside)), 255) << inside.x() << "," << inside.y();
        }
    }
}

TEST(NotchPreviewTest, SampleCard)
{
    // ThreeScenes spells out the name Maya in its expected labels, so a new title here means new
    // labels there.
    const ActivityItem sample = NotchViewTexts::sampleItem();
    EXPECT_EQ(sample.title, u"Maya"_s);
    EXPECT_EQ(sample.message, u"Landed early. Call me when you're free?"_s);
    EXPECT_EQ(sample.symbol, u"message.fill"_s);
    EXPECT_EQ(sample.duration, 6);
    EXPECT_TRUE(sample.persistent);
    EXPECT_EQ(sample.replyHandle, u"+15550100"_s);
    EXPECT_TRUE(sample.emphasized);
    EXPECT_EQ(sample.emphasisTint, CardFlash::red);
    EXPECT_EQ(sample.origin, CardOrigin::trusted);
    // The sample is emphasized with a red tint but leaves the flash style unset.
    EXPECT_FALSE(sample.flashStyle.has_value());
    EXPECT_EQ(NotchViewTexts::sampleItem().id, sample.id) << "made once";
}

TEST(NotchPreviewTest, TheCardsButtonsDoNothing)
{
    NotchViewRig rig;
    QQuickItem *view = rig.load(preview("triage", true, 0));
    ASSERT_NE(view, nullptr) << rig.errors.toStdString();
    // Searches the view's whole object tree, so the test does not depend on where the preview
    // keeps its actions.
    auto *actions = view->findChild<NotchViewActions *>();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->inert());
    ASSERT_NE(actions->actions(), nullptr);
    EXPECT_FALSE(actions->actions()->hasSuggest());
    // A second barrier besides the inert actions: a disabled item also disables its children, so
    // no button in the scene receives a click.
    EXPECT_FALSE(child(view, "scene")->isEnabled()) << "the scene takes no clicks";
}

} // namespace
} // namespace brevane

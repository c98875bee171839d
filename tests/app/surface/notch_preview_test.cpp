#include "app/surface/card_actions_object.h"
#include "app/surface/notch_view_actions.h"
#include "app/surface/notch_view_texts.h"
#include "tests/app/surface/notch_view_rig.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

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
        EXPECT_EQ(child(view, "previewHeader")->isVisible(), c.showsCard);
        EXPECT_EQ(child(view, "previewCard")->isVisible(), c.showsCard);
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
    EXPECT_EQ(view->height(), 115);
    // Without a notch on any screen the resting notch is the half-black 110 × 24 tab.
    EXPECT_EQ(child(view, "previewNotch")->width(), 110);
    EXPECT_EQ(child(view, "previewNotch")->height(), 24);
}

TEST(NotchPreviewTest, SampleCard)
{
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
    EXPECT_FALSE(sample.flashStyle.has_value());
    EXPECT_EQ(NotchViewTexts::sampleItem().id, sample.id) << "made once";
}

TEST(NotchPreviewTest, TheCardsButtonsDoNothing)
{
    NotchViewRig rig;
    QQuickItem *view = rig.load(preview("triage", true, 0));
    ASSERT_NE(view, nullptr) << rig.errors.toStdString();
    auto *actions = view->findChild<NotchViewActions *>();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->inert());
    ASSERT_NE(actions->actions(), nullptr);
    EXPECT_FALSE(actions->actions()->hasSuggest());
    EXPECT_FALSE(child(view, "scene")->isEnabled()) << "the scene takes no clicks";
}

} // namespace
} // namespace brevane

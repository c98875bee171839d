#include "app/base/keychain.h"
#include "app/base/palette.h"
#include "app/surface/center_card_controller.h"
#include "core/surface/live_activity_pill_layout.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/http_stub.h"
#include "tests/fakes/signal_counter.h"
#include "tests/fakes/test_child.h"

#include <QAnimationDriver>
#include <QColor>
#include <QEasingCurve>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQuickItem>

#include <functional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A bound on a child test's whole run: a fresh sanitized process and its QML engine on a busy machine.
constexpr int kChildWaitMs = 120000;

constexpr char kNotchView[] = "import QtQuick\nimport Brevane\nNotchView { width: 800; height: 400 }\n";

// Installed, Qt's animations start but never advance: the driver is never told to.
class StillAnimationClock : public QAnimationDriver
{
public:
    StillAnimationClock() { install(); }
    ~StillAnimationClock() override { uninstall(); }
    Q_DISABLE_COPY_MOVE(StillAnimationClock)
};

struct NotchViewTest : ::testing::Test
{
    void SetUp() override
    {
        view = rig.load(kNotchView, rig.models());
        ASSERT_NE(view, nullptr) << rig.errors.toStdString();
        rig.settle();
    }

    [[nodiscard]] QString content() const { return view->property("content").toString(); }
    [[nodiscard]] QString resting() const { return view->property("restingContent").toString(); }
    [[nodiscard]] bool shown(const char *slot) const { return child(view, slot)->property("shown").toBool(); }

    void post(bool persistent = false)
    {
        rig.activity.post(ActivityItem {.title = u"Ann"_s,
            .message = u"On my way"_s,
            .symbol = u"message.fill"_s,
            .duration = 8,
            .persistent = persistent});
        rig.settle();
    }

    NotchViewRig rig;
    QQuickItem *view = nullptr;
};

TEST_F(NotchViewTest, ChoosesOneContentFromTheModels)
{
    struct Case
    {
        const char *name;
        bool card;
        bool showCardsInNotch;
        bool dragActive;
        bool hovering;
        const char *content;
        bool header;
    };
    const Case cases[] = {
        {"nothing at all", false, true, false, false, "resting", false},
        {"hovering between cards", false, true, false, true, "panel", true},
        {"a card", true, true, false, false, "card", true},
        {"a card while hovering", true, true, false, true, "card", true},
        {"a card kept out of the notch", true, false, false, false, "resting", false},
        {"a card kept out of the notch, hovering", true, false, false, true, "panel", true},
        // A file drag hides the card; the header still follows the card.
        {"a card during a file drag", true, true, true, false, "resting", true},
        {"a card during a file drag, hovering", true, true, true, true, "panel", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.settings.setShowCardsInNotch(c.showCardsInNotch);
        rig.layout.setDragActive(c.dragActive);
        rig.layout.setHovering(c.hovering);
        if (c.card && !rig.activity.hasCurrent())
            post();
        if (!c.card && rig.activity.hasCurrent())
            rig.activity.dismiss(rig.activity.current()->id);
        rig.settle();
        EXPECT_EQ(content(), QString::fromLatin1(c.content));
        EXPECT_EQ(shown("cardSlot"), content() == u"card"_s);
        EXPECT_EQ(shown("panelSlot"), content() == u"panel"_s);
        EXPECT_EQ(child(view, "resting")->isVisible(), content() == u"resting"_s);
        EXPECT_EQ(shown("header"), c.header);
    }
}

// The expanded panel holds every section's view: a notch that was never
// opened does not carry it, and one that was keeps it for the next opening.
TEST_F(NotchViewTest, TheExpandedPanelIsMadeWhenFirstOpenedAndKept)
{
    EXPECT_EQ(child(view, "expandedPanel"), nullptr);
    post();
    EXPECT_EQ(child(view, "expandedPanel"), nullptr);
    rig.activity.dismiss(rig.activity.current()->id);
    rig.layout.setHovering(true);
    rig.settle();
    QQuickItem *const opened = child(view, "expandedPanel");
    ASSERT_NE(opened, nullptr);
    EXPECT_GT(child(view, "panelSlot")->height(), opened->height() - 1);
    rig.layout.setHovering(false);
    rig.settle();
    EXPECT_EQ(content(), u"resting"_s);
    EXPECT_EQ(child(view, "expandedPanel"), opened);
}

// The strip is made at the first peek: with music already playing it must still tell the layout its
// size, or the pointer leaving the notch for the strip would close the peek.
TEST_F(NotchViewTest, ThePeekStripIsMadeAtTheFirstPeekAndTellsItsSizeWithATrackAlreadyPlaying)
{
    rig.layout.setCollapsedSize(QSizeF(180, 32));
    rig.nowPlaying.setInfo(NowPlayingInfo {.title = u"Song"_s, .artist = u"Band"_s, .playing = true});
    rig.settle();
    EXPECT_EQ(child(view, "peekStrip"), nullptr);
    EXPECT_EQ(rig.layout.peekSize(), QSizeF(0, 0));
    rig.layout.setPeeking(true);
    rig.settle();
    QQuickItem *const strip = child(view, "peekStrip");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(rig.layout.peekSize(), QSizeF(280, 46));
    rig.layout.setPeeking(false);
    rig.settle();
    EXPECT_EQ(rig.layout.peekSize(), QSizeF(0, 0));
    EXPECT_EQ(child(view, "peekStrip"), strip) << "kept for the next peek";
}

// Whether a shared library whose file name starts with `name` is mapped into this process.
bool mapped(const QByteArray &name)
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = '/' + name;
    return maps.readAll().contains(needle);
}

// The card view is built on Qt Quick Controls, a few megabytes of libraries and
// types: a notch at rest, and the centre card window made beside it at launch,
// do not load them before the first card. A fresh process shows it, since any
// earlier test here may have loaded them.
TEST_F(NotchViewTest, TheCardViewIsMadeWithTheFirstCardAndKept)
{
    if (!isTestChild()) {
        runCurrentTestInAChild(QProcessEnvironment::systemEnvironment(), kChildWaitMs);
        return;
    }
    CenterCardController centre {nullptr};
    centre.setUp(rig.activity, rig.aiStore, nullptr, rig.qml.engine());
    ASSERT_NE(centre.panel()->rootObject(), nullptr);
    rig.settle();
    EXPECT_EQ(child(view, "notchCard"), nullptr);
    EXPECT_FALSE(mapped("libQt6QuickTemplates2")) << "Qt Quick Controls loaded at rest";

    // Shown in neither place: nothing is made yet.
    rig.settings.setShowCardsInNotch(false);
    post();
    EXPECT_EQ(child(view, "notchCard"), nullptr);
    rig.activity.dismiss(rig.activity.current()->id);
    rig.settings.setShowCardsInNotch(true);

    post();
    QQuickItem *const made = child(view, "notchCard");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(mapped("libQt6QuickTemplates2")) << "the probe sees a library the card view loads";
    EXPECT_EQ(child(view, "cardSlot")->size(), made->size());
    rig.activity.dismiss(rig.activity.current()->id);
    rig.settle(2);
    post();
    EXPECT_EQ(child(view, "notchCard"), made);
}

TEST_F(NotchViewTest, OnlyAPersistentCardTakesThePointer)
{
    post(false);
    EXPECT_FALSE(child(view, "cardSlot")->isEnabled());
    rig.activity.dismiss(rig.activity.current()->id);
    post(true);
    EXPECT_TRUE(child(view, "cardSlot")->isEnabled());
}

// The spring takes its first step only at the animation clock's first tick: the frame a card arrives
// in must already draw that step, or the card reaches the screen a frame or two late.
TEST_F(NotchViewTest, TheFrameACardArrivesInDrawsTheSpringsFirstStep)
{
    // One 16 ms step from rest of the spring of response 0.34 s: (2π / 0.34)² × 0.016².
    constexpr double kFirstStep = 0.0874;
    StillAnimationClock still;
    post(true);
    for (const char *slot : {"cardSlot", "header"}) {
        SCOPED_TRACE(slot);
        QQuickItem *item = child(view, slot);
        EXPECT_EQ(item->property("amount").toDouble(), 0.0) << "the clock has not ticked";
        EXPECT_TRUE(item->isVisible());
        EXPECT_NEAR(item->opacity(), 2.2 * kFirstStep, 0.001);
    }

    // Leaving is drawn as the spring goes, from where it is.
    rig.activity.dismiss(rig.activity.current()->id);
    rig.settle();
    QQuickItem *card = child(view, "cardSlot");
    EXPECT_FALSE(card->isVisible()) << "the spring had not moved it yet";
}

TEST_F(NotchViewTest, RestingNotchFollowsStyleNotchAndCover)
{
    const QColor black(Qt::black);
    struct Case
    {
        const char *name;
        bool wings;
        bool notched;
        bool covered;
        const char *style;
        bool revealing;
        const char *resting;
        QColor fill;
    };
    const QColor halfBlack = QColor::fromRgbF(0, 0, 0, 0.5);
    const QColor material = Palette::ultraThinMaterial();
    const Case cases[] = {
        {"tab on a notched screen", false, true, false, "tab", false, "shape", black},
        {"tab without a notch", false, false, false, "tab", false, "shape", halfBlack},
        {"quiet without a notch", false, false, false, "quiet", false, "none", material},
        {"off without a notch", false, false, false, "off", false, "none", material},
        {"quiet revealing without a notch", false, false, false, "quiet", true, "shape", material},
        {"quiet revealing on a notched screen", false, true, false, "quiet", true, "shape", black},
        {"wings on a notched screen", true, true, false, "quiet", false, "wings", black},
        {"wings on a covered notched screen", true, true, true, "tab", false, "wings", black},
        {"wings on an uncovered plain screen", true, false, false, "tab", false, "wings", halfBlack},
        // A full-screen window over a screen without a notch hides the wings.
        {"wings under a full-screen window", true, false, true, "tab", false, "shape", halfBlack},
    };
    bool wingsShownSoFar = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wings && rig.live.kinds().isEmpty())
            rig.holdVIP(u"Maya"_s);
        if (!c.wings && !rig.live.kinds().isEmpty())
            rig.activity.resetHeld();
        rig.layout.setNotched(c.notched);
        rig.layout.setFullScreenCovered(c.covered);
        rig.layout.setStyleRawValue(QString::fromLatin1(c.style));
        rig.layout.setRevealing(c.revealing);
        rig.settle();
        EXPECT_EQ(content(), u"resting"_s);
        EXPECT_EQ(resting(), QString::fromLatin1(c.resting));
        EXPECT_EQ(child(view, "notchShape")->property("fillColor").value<QColor>(), c.fill);
        // The wings are made the first time they show, and kept.
        wingsShownSoFar = wingsShownSoFar || resting() == u"wings"_s;
        const QQuickItem *wings = child(view, "wings");
        EXPECT_EQ(wings != nullptr, wingsShownSoFar);
        EXPECT_EQ(wings && wings->property("shown").toBool(), resting() == u"wings"_s);
    }
}

TEST_F(NotchViewTest, TheFirstLiveActivitySpringsTheWingsOpenFromTheNotch)
{
    rig.layout.setCollapsedSize(QSizeF(180, 32));
    rig.settle();
    ASSERT_EQ(child(view, "wings"), nullptr) << "made only when there is something to show";

    // Qt's animations follow the wall clock: held still, what the spring shows does not depend on
    // how long a busy machine takes between the activity and the look.
    StillAnimationClock still;
    rig.holdVIP(u"Maya"_s);
    rig.settle();
    QQuickItem *wings = child(view, "wings");
    ASSERT_NE(wings, nullptr);
    // As every later change of activities does: from the notch out to where they come to rest.
    QQuickItem *shape = child(wings, "pillShape");
    QObject *spring = qmlContext(shape)->objectForName(u"shapeSpring"_s);
    ASSERT_NE(spring, nullptr);
    EXPECT_TRUE(spring->property("running").toBool());
    const auto geometry = LiveActivityPillLayout::geometry({LiveActivityKind::vipWaiting}, 32, 180);
    EXPECT_LT(shape->width(), geometry.shapeWidth);
}

TEST_F(NotchViewTest, TheRestingNotchFadesAsItsCauseAsks)
{
    // A reveal ending fades the shape out over 0.6 s and a full-screen window coming or going
    // fades what changes in 0.2 s, both easing out; anything else cross-fades in 0.35 s.
    struct Case
    {
        const char *what;
        bool wingsBefore;
        bool coveredBefore;
        bool revealingBefore;
        std::function<void(NotchViewRig &)> change;
        const char *fade;
        int duration;
        bool easesOut;
    };
    const Case cases[] = {
        {"a reveal ends", false, false, true, [](NotchViewRig &r) { r.layout.setRevealing(false); },
            "notchShapeFade", 600, true},
        {"a full-screen window covers the screen", true, false, false,
            [](NotchViewRig &r) { r.layout.setFullScreenCovered(true); }, "wingsFade", 200, true},
        {"the full-screen window goes", true, true, false,
            [](NotchViewRig &r) { r.layout.setFullScreenCovered(false); }, "notchShapeFade", 200, true},
        {"a live activity starts", false, false, false, [](NotchViewRig &r) { r.holdVIP(u"Maya"_s); },
            "wingsFade", 350, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rig.layout.setNotched(false);
        rig.layout.setStyleRawValue(c.revealingBefore ? u"quiet"_s : u"tab"_s);
        if (!c.wingsBefore)
            rig.activity.resetHeld();
        else if (rig.live.kinds().isEmpty())
            rig.holdVIP(u"Maya"_s);
        rig.layout.setFullScreenCovered(c.coveredBefore);
        rig.layout.setRevealing(c.revealingBefore);
        rig.settle();
        const QString before = resting();

        c.change(rig);
        rig.settle();
        ASSERT_NE(resting(), before) << "the change shows nothing else";
        // A Behavior's animation is reached by its id in the view's own document.
        QObject *fade = qmlContext(child(view, "notchShape"))->objectForName(QString::fromLatin1(c.fade));
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->property("duration").toInt(), c.duration);
        const QEasingCurve easing = fade->property("easing").value<QEasingCurve>();
        if (c.easesOut) {
            ASSERT_EQ(easing.type(), QEasingCurve::BezierSpline);
            EXPECT_EQ(
                easing.toCubicSpline(), (QList<QPointF> {QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1)}));
        } else {
            EXPECT_EQ(easing.type(), QEasingCurve::InOutQuad);
        }
    }
}

TEST_F(NotchViewTest, WingsLeaveTheNotchWidthOrEightPoints)
{
    rig.layout.setCollapsedSize(QSizeF(180, 32));
    rig.holdVIP(u"Maya"_s);
    rig.settle();
    QQuickItem *wings = child(view, "wings");
    EXPECT_EQ(wings->property("centerGap").toDouble(), 180);
    // VIP: 24 + 24 + 6 = 54 per wing, 2 × (54 + 18) + 180.
    EXPECT_EQ(wings->width(), 324);
    EXPECT_EQ(rig.layout.restingWidth(), 162);
    rig.layout.setNotched(false);
    rig.settle();
    EXPECT_EQ(wings->property("centerGap").toDouble(), 8);
    EXPECT_EQ(rig.layout.restingWidth(), 54 + 18 + 4);
}

TEST_F(NotchViewTest, PresentedSizeIsWrittenOnChangeAndNeverZero)
{
    SignalCounter writes(&rig.layout, QMetaMethod::fromSignal(&LayoutModel::presentedSizeChanged));
    EXPECT_EQ(rig.layout.presentedSize(), QSizeF(0, 0));
    EXPECT_EQ(writes.count(), 0) << "nothing shows yet: no zero size is written";

    // The card is on screen from its first frame, and measured as laid out: its texts' column takes
    // its message in at the layout pass, a write after the one of the turn it came in.
    post();
    QQuickItem *texts = child(view, "cardTexts");
    ASSERT_TRUE(waitUntil([&] { return texts->height() > child(view, "cardTitle")->height(); }, 60000));
    rig.settle();
    const QSizeF cardSize(child(view, "cardSlot")->width(), child(view, "cardSlot")->height());
    ASSERT_FALSE(cardSize.isEmpty());
    EXPECT_EQ(rig.layout.presentedSize(), cardSize);
    const int cardWrites = writes.count();
    EXPECT_GE(cardWrites, 1);

    // The card goes: the size of the last presentation stays.
    rig.activity.dismiss(rig.activity.current()->id);
    rig.settle();
    EXPECT_EQ(rig.layout.presentedSize(), cardSize);
    EXPECT_EQ(writes.count(), cardWrites);

    // The panel measures differently: one more write.
    rig.layout.setHovering(true);
    rig.settle();
    const QSizeF panelSize(child(view, "panelSlot")->width(), child(view, "panelSlot")->height());
    EXPECT_EQ(rig.layout.presentedSize(), panelSize);
    EXPECT_EQ(writes.count(), cardWrites + 1);

    // Closing and opening the panel again measures the same: nothing is written.
    rig.layout.setHovering(false);
    rig.settle();
    rig.layout.setHovering(true);
    rig.settle();
    EXPECT_EQ(writes.count(), cardWrites + 1);
}

TEST_F(NotchViewTest, PresentedSizeIsWrittenOnTheNextTurn)
{
    SignalCounter writes(&rig.layout, QMetaMethod::fromSignal(&LayoutModel::presentedSizeChanged));
    rig.layout.setHovering(true);
    EXPECT_EQ(writes.count(), 0) << "not inside the update that showed the panel";
    rig.settle();
    EXPECT_EQ(writes.count(), 1);
}

TEST_F(NotchViewTest, RestingWidthAndPeekSizeAreWrittenOnlyOnChange)
{
    SignalCounter widths(&rig.layout, QMetaMethod::fromSignal(&LayoutModel::restingWidthChanged));
    SignalCounter peeks(&rig.layout, QMetaMethod::fromSignal(&LayoutModel::peekSizeChanged));
    rig.layout.setCollapsedSize(QSizeF(180, 32));
    rig.holdVIP(u"Maya"_s);
    rig.settle();
    const auto geometry = LiveActivityPillLayout::geometry({LiveActivityKind::vipWaiting}, 32, 180);
    EXPECT_EQ(rig.layout.restingWidth(), geometry.reportedWidth);
    EXPECT_EQ(widths.count(), 1);
    // A second held VIP changes the count, not the width: nothing is written.
    rig.holdVIP(u"Leo"_s);
    rig.settle();
    EXPECT_EQ(widths.count(), 1);

    // The wings go when the held cards are let go.
    rig.activity.resetHeld();
    rig.settle();
    EXPECT_EQ(rig.layout.restingWidth(), 0);
    EXPECT_EQ(widths.count(), 2);

    // Peeking without a track reports nothing.
    rig.layout.setPeeking(true);
    rig.settle();
    EXPECT_EQ(peeks.count(), 0);
    rig.nowPlaying.setInfo(NowPlayingInfo {.title = u"Song"_s, .artist = u"Band"_s, .playing = true});
    rig.settle();
    EXPECT_EQ(rig.layout.peekSize(), QSizeF(280, 46));
    EXPECT_EQ(peeks.count(), 1);
    // While peeking the strip hangs below the taller of notch and menu bar, 4 points down.
    EXPECT_EQ(child(view, "peekSlot")->y(), 32 + 4);
    rig.layout.setPeeking(false);
    rig.settle();
    EXPECT_EQ(rig.layout.peekSize(), QSizeF(0, 0));
    EXPECT_EQ(peeks.count(), 2);
}

TEST_F(NotchViewTest, ViewsCarryAccessibleNames)
{
    rig.layout.setCollapsedSize(QSizeF(180, 32));
    rig.holdVIP(u"Maya"_s);
    rig.nowPlaying.setInfo(NowPlayingInfo {.title = u"Song"_s, .artist = u"Band"_s, .playing = true});
    rig.layout.setPeeking(true);
    rig.settle();
    EXPECT_EQ(accessibleName(child(view, "wings")), u"A message from Maya is waiting. Music playing"_s);
    EXPECT_EQ(accessibleName(child(view, "peekStrip")), u"Now playing: Song by Band"_s);
}

TEST_F(NotchViewTest, ASuggestionUnderWayStillArrivesAfterTheAISettingsChange)
{
    // The endpoint answers a while after it was asked, long enough for a setting to change first.
    HttpStub stub;
    const QJsonObject reply {{u"choices"_s,
        QJsonArray {
            QJsonObject {{u"message"_s, QJsonObject {{u"content"_s, u"1. Yes\n2. Soon\n3. No"_s}}}}}}};
    HttpStub::Response slow = HttpStub::json(QJsonDocument(reply).toJson());
    slow.delayMs = 400;
    stub.respondWith(slow);
    rig.aiStore.setEnabled(true);
    rig.aiStore.setBaseURL(stub.origin() + u"/v1"_s);
    rig.aiStore.setModel(u"model-1"_s);
    rig.aiStore.setApiKey(u"sk-test"_s);
    ASSERT_TRUE(rig.aiStore.save());
    rig.layout.setHovering(true); // the reply field shows under the pointer
    rig.activity.post(ActivityItem {.title = u"Ada"_s,
        .message = u"Lunch?"_s,
        .symbol = u"message.fill"_s,
        .persistent = true,
        .replyHandle = u"+15550100"_s});
    rig.settle();

    QQuickItem *button = child(view, "suggestButton");
    ASSERT_NE(button, nullptr);
    // The card grows down into view first.
    ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }));
    ASSERT_TRUE(button->isEnabled());
    QMetaObject::invokeMethod(button, "clicked");
    QQuickItem *thinking = child(view, "suggestingText");
    ASSERT_NE(thinking, nullptr);
    EXPECT_TRUE(thinking->isVisible());
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));

    // The card's actions are built again while the answer is on its way.
    rig.aiStore.setModel(u"model-2"_s);
    rig.settle();

    EXPECT_TRUE(waitUntil([&] { return !thinking->isVisible(); })) << "the field stays busy";
    QQuickItem *chip = child(view, "suggestionChip0");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->property("text").toString(), u"Yes"_s);
    EXPECT_TRUE(button->isEnabled());
}

} // namespace
} // namespace brevane

/*
 * Loads the shared settings controls offscreen from small QML snippets and checks what they show,
 * by reading properties of child items found by name. The fixture puts the import lines in front
 * of each snippet and loads it through the rig, whose window and announcer the tests then read.
 * Presses are mostly made by invoking the button's signal; one test sends real key events instead.
 * The save button resets itself on its own timers, so its test waits in real time and the waits
 * add up across presses.
 */
#include "app/prefs/settings_kit.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/fakes/main_queue_pump.h"

#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(SettingsKitTest, TheAccentFollowsTheAppearanceAndItsFixedFormDoesNot)
{
    // Channels are compared as whole thousandths, so 0.408 becomes 408 and the last bits of a
    // float cannot fail the comparison.
    auto rgb = [](const QColor &colour) {
        return std::array<int, 3> {
            qRound(colour.redF() * 1000), qRound(colour.greenF() * 1000), qRound(colour.blueF() * 1000)};
    };
    EXPECT_EQ(rgb(SettingsKit::accent(false)), (std::array<int, 3> {408, 306, 878}));
    EXPECT_EQ(rgb(SettingsKit::accent(true)), (std::array<int, 3> {541, 424, 1000}));
    EXPECT_EQ(rgb(SettingsKit::accentFixed()), (std::array<int, 3> {541, 424, 1000}));
    // A name outside the palette ends at the same colour as gray.
    EXPECT_EQ(SettingsKit::named(u"no such colour"_s, false), SettingsKit::named(u"gray"_s, false));
}

// Kit elements loaded offscreen.
struct KitViewTest : ::testing::Test
{
    QQuickItem *load(const QByteArray &document)
    {
        QQuickItem *item = rig.load("import QtQuick\nimport Brevane\n" + document);
        // Not ASSERT_NE: that macro returns void, and this function returns a pointer. The caller
        // has to check for null itself.
        EXPECT_NE(item, nullptr) << rig.qml.errors().toStdString();
        return item;
    }
    // Real time: the button's own timers run.
    static void wait(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    PrefsRig rig;
};

TEST_F(KitViewTest, SaveReportsItsOutcomeAndTheLastPressOwnsTheReset)
{
    // The action reads parent.result at the moment of the press, so the test can switch the
    // outcome between two presses of one button.
    QQuickItem *root =
        load("Item { property PreferencesModel prefs; property bool result: true; property int runs: 0\n"
             "  SaveButton { objectName: 'save'; announcer: prefs; saveAction: () => { "
             "parent.runs++; return parent.result } } }");
    ASSERT_NE(root, nullptr);
    QQuickItem *save = child(root, "save");
    auto label = [&] { return child(save, "saveLabel")->property("text").toString(); };
    EXPECT_EQ(label(), u"Save"_s);
    EXPECT_FALSE(child(save, "saveSymbol")->isVisible());

    QMetaObject::invokeMethod(save, "clicked");
    EXPECT_EQ(label(), u"Saved"_s);
    EXPECT_TRUE(child(save, "saveSymbol")->isVisible());
    wait(1000);
    root->setProperty("result", false);
    QMetaObject::invokeMethod(save, "clicked");
    EXPECT_EQ(label(), u"Not saved"_s);
    EXPECT_EQ(accessibleName(save), u"Not saved"_s);
    EXPECT_EQ(child(save, "saveSymbol")->property("name"), u"exclamationmark.triangle.fill"_s);
    EXPECT_TRUE(save->isEnabled()) << "never disabled";

    // With the 900 ms below, the second press is 2.1 s old when the label is back at "Save"; its
    // reset therefore falls between 1.2 s and 2.1 s after a press.
    wait(1200); // 2.2 s after the first press, 1.2 s after the second
    EXPECT_EQ(label(), u"Not saved"_s) << "the first press's reset must not win";
    wait(900);
    EXPECT_EQ(label(), u"Save"_s);
    EXPECT_EQ(root->property("runs"), 2);
    // Two entries, not three: going back to "Save" is not announced.
    EXPECT_EQ(rig.announcer.announcements(),
        (QList<RecordingAnnouncer::Announcement> {{u"Saved"_s, 90}, {u"Not saved"_s, 90}}));
}

TEST_F(KitViewTest, TheSaveButtonsLabelSitsInItsMiddle)
{
    QQuickItem *root = load("Item { property PreferencesModel prefs\n"
                            "  SaveButton { objectName: 'save'; width: 140; saveAction: () => true } }");
    ASSERT_NE(root, nullptr);
    QQuickItem *save = child(root, "save");
    // `first` is the leftmost item shown: the label alone, or the symbol once there is one. The
    // right margin is measured from the label's end in both cases. In the 140 wide button a group
    // from 50 to 90 gives 50 and 50.
    const auto margins = [&](QQuickItem *first) {
        QQuickItem *label = child(save, "saveLabel");
        const qreal left = first->mapToItem(save, QPointF(0, 0)).x();
        const qreal right = save->width() - label->mapToItem(save, QPointF(label->width(), 0)).x();
        return std::pair {left, right};
    };
    const auto [left, right] = margins(child(save, "saveLabel"));
    EXPECT_NEAR(left, right, 1.0) << "\"Save\" from " << left << " to " << save->width() - right;
    QMetaObject::invokeMethod(save, "clicked");
    // The row places the symbol that came at the window's next polish.
    std::pair<qreal, qreal> saved;
    EXPECT_TRUE(waitUntil([&] {
        saved = margins(child(save, "saveSymbol"));
        return std::abs(saved.first - saved.second) <= 1.0;
    })) << "the symbol and \"Saved\" together, from "
        << saved.first << " to " << save->width() - saved.second;
}

TEST_F(KitViewTest, ReturnPressesTheSaveButton)
{
    QQuickItem *root = load("Item { property PreferencesModel prefs; property int runs: 0\n"
                            "  SaveButton { saveAction: () => { parent.runs++; return true } } }");
    ASSERT_NE(root, nullptr);
    // The shortcut belongs to the window that has the keyboard.
    rig.qml.window()->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return rig.qml.window()->isActive(); }));
    // Goes to the window, not to the button, which was never given focus. A press and its release
    // count as one run.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(rig.qml.window(), &event);
    }
    EXPECT_EQ(root->property("runs"), 1);
}

TEST_F(KitViewTest, RowsWrapTheirSubtitleAndStatusLinesReadAsOneText)
{
    QQuickItem *root = load(
        "Column { width: 300\n"
        "  SettingsRow { objectName: 'bare'; width: 300; title: 'Title' }\n"
        "  SettingsRow { objectName: 'long'; width: 300; title: 'Title'; subtitle: 'A subtitle long enough "
        "to need several lines in a row this narrow, which it gets instead of being cut.' }\n"
        "  StatusLine { objectName: 'status'; width: 300; status: 'missing'; text: 'Started at login, but "
        "not supervised: if Brevane crashes it will stay closed.' } }");
    ASSERT_NE(root, nullptr);
    // A row without a subtitle hides the item instead of leaving an empty line.
    EXPECT_FALSE(child(child(root, "bare"), "rowSubtitle")->isVisible());
    QQuickItem *subtitle = child(child(root, "long"), "rowSubtitle");
    EXPECT_TRUE(subtitle->isVisible());
    EXPECT_GT(subtitle->property("lineCount").toInt(), 1);
    EXPECT_FALSE(subtitle->property("truncated").toBool());

    QQuickItem *status = child(root, "status");
    EXPECT_EQ(accessibleName(status),
        u"Started at login, but not supervised: if Brevane crashes it will stay closed."_s);
    EXPECT_EQ(child(status, "statusSymbol")->property("name"), u"exclamationmark.triangle.fill"_s);
    EXPECT_GT(child(status, "statusText")->property("lineCount").toInt(), 1);
}

TEST_F(KitViewTest, AnIconSquareScalesItsCornerAndGlyphWithItsSize)
{
    QQuickItem *square = load("SettingsIconSquare { symbol: 'gearshape.fill'; size: 20 }");
    ASSERT_NE(square, nullptr);
    // Both follow from size 20: 20 × 0.28 is 5.6 for the corner, and half of 20 is 10 for the
    // glyph.
    EXPECT_DOUBLE_EQ(child(square, "iconSquareTile")->property("radius").toDouble(), 5.6);
    EXPECT_EQ(child(square, "cardSymbolGlyph")->property("font").value<QFont>().pixelSize(), 10);
}

} // namespace
} // namespace brevane

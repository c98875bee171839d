/*
 * Pins the exact wording and icons shown for each triage mode and the Focus behind it, along with
 * the version line, the return and restart messages and the hints for desktops without a tray. One
 * ModeState feeds the title, the tool tip and the image, and the table checks all three together
 * so that they cannot drift apart. The other tests cover texts that depend on a single argument.
 */
#include "core/shell/status_texts.h"

#include <gtest/gtest.h>

namespace brevane::StatusTexts {
namespace {

using namespace Qt::StringLiterals;

struct StatusCase
{
    const char *name;
    // Holds the mode, whether a Focus filter set it, and the filter's label if it had one.
    ModeState state;
    // Icons the user chose, by Focus name in lower case: the label "Work" finds the entry "work".
    QMap<QString, QString> icons;
    // Matters only in everything mode with no Focus and no label. The Gaming case passes "dot" and
    // still gets the controller icon.
    QString menuBarIcon;
    QString title;
    QString toolTip;
    Image image;
};

TEST(StatusTextsTest, TitleToolTipAndImageFollowTheModeAndTheFocusThatSetIt)
{
    const QMap<QString, QString> noIcons;
    // A filter's label is named in the texts, except that a missing label and the bare label
    // "Focus" both read as "a desktop Focus". The icon is the user's choice, then the one known
    // for the label, then the moon. In the last case no filter is active, so the leftover "Work"
    // stays out of the title and the image text, yet it still picks the icon and keeps the tool
    // tip from being plain "Brevane".
    const std::vector<StatusCase> cases = {
        {"everything, no Focus: the application's own icon", {TriageMode::everything, false, std::nullopt},
            noIcons, u"signal"_s, u"Everything gets through"_s, u"Brevane"_s,
            {u"MenuBarIcon"_s, u"Brevane"_s, u"dot.radiowaves.up.forward"_s}},
        {"everything, no Focus, dot style", {TriageMode::everything, false, std::nullopt}, noIcons, u"dot"_s,
            u"Everything gets through"_s, u"Brevane"_s, {u"circle.fill"_s, u"Brevane"_s, {}}},
        {"a Work Focus applied vipOnly", {TriageMode::vipOnly, true, u"Work"_s}, noIcons, u"signal"_s,
            u"VIPs and codes only · Work Focus"_s, u"VIPs and codes only (Work Focus)"_s,
            {u"lanyardcard.fill"_s, u"Brevane: Work Focus is on"_s, u"moon.fill"_s}},
        {"the user's icon for the Focus wins", {TriageMode::triage, true, u"Work"_s},
            {{u"work"_s, u"leaf.fill"_s}}, u"signal"_s, u"VIPs, codes, and anything urgent · Work Focus"_s,
            u"VIPs, codes, and anything urgent (Work Focus)"_s,
            {u"leaf.fill"_s, u"Brevane: Work Focus is on"_s, u"moon.fill"_s}},
        {"a filter labelled Focus names no Focus", {TriageMode::triage, true, u"Focus"_s}, noIcons,
            u"signal"_s, u"VIPs, codes, and anything urgent · a desktop Focus"_s,
            u"VIPs, codes, and anything urgent (a desktop Focus)"_s,
            {u"moon.fill"_s, u"Brevane: a desktop Focus is on"_s, u"moon.fill"_s}},
        {"a filter without a label", {TriageMode::silent, true, std::nullopt}, noIcons, u"signal"_s,
            u"Nothing gets through · a desktop Focus"_s, u"Nothing gets through (a desktop Focus)"_s,
            {u"moon.fill"_s, u"Brevane: a desktop Focus is on"_s, u"moon.fill"_s}},
        {"silent set in Preferences", {TriageMode::silent, false, std::nullopt}, noIcons, u"signal"_s,
            u"Nothing gets through"_s, u"Nothing gets through"_s,
            {u"moon.fill"_s, u"Brevane: a Focus is on"_s, u"moon.fill"_s}},
        {"a named Focus that let everything through", {TriageMode::everything, true, u"Gaming"_s}, noIcons,
            u"dot"_s, u"Everything gets through · Gaming Focus"_s,
            u"Everything gets through (Gaming Focus)"_s,
            {u"gamecontroller.fill"_s, u"Brevane: Gaming Focus is on"_s, u"moon.fill"_s}},
        {"a stale label in everything, not set by a filter", {TriageMode::everything, false, u"Work"_s},
            noIcons, u"signal"_s, u"Everything gets through"_s, u"Everything gets through"_s,
            {u"lanyardcard.fill"_s, u"Brevane: a Focus is on"_s, u"moon.fill"_s}},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(focusStatusTitle(c.state), c.title);
        EXPECT_EQ(toolTip(c.state), c.toolTip);
        EXPECT_EQ(image(c.state, c.icons, c.menuBarIcon), c.image);
    }
}

TEST(StatusTextsTest, VersionLineAndBackMessage)
{
    EXPECT_EQ(versionTitle(u"1.4.2"_s), u"Brevane 1.4.2"_s);
    // A build without a version number shows as "dev".
    EXPECT_EQ(versionTitle({}), u"Brevane dev"_s);
    // One is the singular form, so it needs its own check beside the plural.
    EXPECT_EQ(backMessage(1), u"1 notification held while you were focused."_s);
    EXPECT_EQ(backMessage(3), u"3 notifications held while you were focused."_s);
}

TEST(StatusTextsTest, TheRestartedCardNamesTheBuildsPageOnlyWhenThereIsOne)
{
    // Without an address the whole last sentence is dropped, not just the link.
    EXPECT_EQ(restartedMessage({}), u"It quit unexpectedly and is running again. Nothing was lost."_s);
    EXPECT_EQ(restartedMessage(u"https://example.org/brevane"_s),
        u"It quit unexpectedly and is running again. Nothing was lost. If this keeps happening, let me know "
        u"at https://example.org/brevane."_s);
}

TEST(StatusTextsTest, TheWayInWithoutATrayGivesTheCommandsToRun)
{
    // Both open modes must give the commands, since without a tray they are the way to reach
    // preferences and history. The message has a comma before "or" and the log line has none, so
    // the two expectations need separate strings.
    for (OpenMode mode : {OpenMode::hover, OpenMode::click}) {
        EXPECT_TRUE(wayInMessage(mode).contains(
            u"run xdg-open brevane://preferences, or xdg-open brevane://history"_s))
            << wayInMessage(mode).toStdString();
        EXPECT_TRUE(wayInLogLine(mode).endsWith(
            u"run xdg-open brevane://preferences or xdg-open brevane://history"_s))
            << wayInLogLine(mode).toStdString();
    }
}

} // namespace
} // namespace brevane::StatusTexts

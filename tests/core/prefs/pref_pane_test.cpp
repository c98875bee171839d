#include "core/prefs/pref_pane.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(PrefPaneTest, RawValuesRoundTripAndNothingElseIsAPane)
{
    for (PrefPane pane : kAllPrefPanes)
        EXPECT_EQ(prefPaneFromRawValue(rawValue(pane)), pane) << rawValue(pane).toStdString();
    for (const QString &raw : {u"Triage"_s, u"panel"_s, u""_s, u" triage"_s, u"triage "_s, u"Panel"_s})
        EXPECT_EQ(prefPaneFromRawValue(raw), std::nullopt) << raw.toStdString();
    EXPECT_EQ(prefPaneFromRawValue(u"widgets"), PrefPane::widgets);
    EXPECT_EQ(info(PrefPane::widgets).title, u"Panel");
}

TEST(PrefPaneTest, OnlyRecentAndAboutHaveSectionHeaders)
{
    for (PrefPane pane : kAllPrefPanes) {
        const QStringView header = info(pane).sectionHeader;
        if (pane == PrefPane::recent)
            EXPECT_EQ(header, u"Insights");
        else if (pane == PrefPane::about)
            EXPECT_EQ(header, u"Brevane");
        else
            EXPECT_TRUE(header.isEmpty()) << rawValue(pane).toStdString();
    }
}

TEST(PrefPaneTest, MovesAreClampedAndNeverWrap)
{
    struct Case
    {
        std::optional<PrefPane> from;
        int step;
        std::optional<PrefPane> to;
    };
    const Case cases[] = {
        {PrefPane::general, -1, std::nullopt},
        {PrefPane::about, 1, std::nullopt},
        {PrefPane::general, 1, PrefPane::textVIPs},
        {PrefPane::about, -1, PrefPane::recent},
        {PrefPane::triage, -1, PrefPane::alerts},
        // An empty selection moves as if General were selected.
        {std::nullopt, 1, PrefPane::textVIPs},
        {std::nullopt, -1, std::nullopt},
        // A step past an end lands on that end.
        {PrefPane::textVIPs, -5, PrefPane::general},
        {PrefPane::recent, 5, PrefPane::about},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(movedSelection(c.from, c.step), c.to);
    }

    std::optional<PrefPane> pane = PrefPane::general;
    int moves = 0;
    while (const std::optional<PrefPane> next = movedSelection(pane, 1)) {
        pane = next;
        ++moves;
    }
    EXPECT_EQ(moves, 9);
    EXPECT_EQ(pane, PrefPane::about);
}

} // namespace
} // namespace brevane

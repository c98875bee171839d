/*
 * Checks the words used for live activities, both the short count and the spoken sentences.
 * spokenText picks a sentence by kind and reads from Values just what that kind needs, filling in
 * general words when a name or title is absent. accessibilityLabel joins those sentences for a
 * list of kinds.
 */
#include "core/surface/live_activity_texts.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace LiveActivityTexts;
using K = LiveActivityKind;

TEST(LiveActivityTexts, HeldCountCapsAtNinetyNine)
{
    EXPECT_EQ(heldCount(1), QStringLiteral("1"));
    EXPECT_EQ(heldCount(99), QStringLiteral("99"));
    // The cap starts above 99: 99 is still written out, 100 becomes 99+.
    EXPECT_EQ(heldCount(100), QStringLiteral("99+"));
    EXPECT_EQ(heldCount(12345), QStringLiteral("99+"));
}

TEST(LiveActivityTexts, SpokenTextPerKind)
{
    struct Row
    {
        const char *name;
        K kind;
        Values values;
        const char *text;
    };
    const QString clock = QStringLiteral("12:34");
    // Values are filled by position: VIP count, latest VIP name, meeting title, stopwatch flag,
    // run label, clock text, paused flag, music flag. Inserting or reordering a field would shift
    // these rows. The spoken count is not capped, so 150 is read in full.
    const Row rows[] = {
        {"one VIP", K::vipWaiting, {1, QStringLiteral("Ana")}, "A message from Ana is waiting"},
        {"one VIP, no latest", K::vipWaiting, {1}, "A message from a VIP is waiting"},
        {"three VIPs", K::vipWaiting, {3, QStringLiteral("Ana")}, "3 VIP messages waiting, latest from Ana"},
        {"many VIPs, no latest", K::vipWaiting, {150}, "150 VIP messages waiting, latest from a VIP"},
        {"meeting", K::meetingSoon, {0, {}, QStringLiteral("Standup")}, "Standup starts soon"},
        {"no meeting", K::meetingSoon, {}, "A meeting starts soon"},
        {"stopwatch", K::timer, {0, {}, {}, true, {}, clock}, "Stopwatch at 12:34"},
        {"stopwatch wins over a run", K::timer, {0, {}, {}, true, QStringLiteral("Work"), clock, true},
            "Stopwatch at 12:34, paused"},
        {"work", K::timer, {0, {}, {}, false, QStringLiteral("Work"), clock}, "Work, 12:34 left"},
        {"paused break", K::timer, {0, {}, {}, false, QStringLiteral("Short break"), clock, true},
            "Short break, 12:34 left, paused"},
        {"no run", K::timer, {0, {}, {}, false, {}, QStringLiteral("25:00")}, "Timer, 25:00 left"},
        {"music playing", K::music, {0, {}, {}, false, {}, {}, false, true}, "Music playing"},
        {"music paused", K::music, {}, "Music paused"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(spokenText(row.kind, row.values), QString::fromUtf8(row.text)) << row.name;
}

TEST(LiveActivityTexts, AccessibilityLabelJoinsKindsInOrder)
{
    Values values;
    values.vipCount = 1;
    values.latestVIPName = QStringLiteral("Ana");
    values.musicPlaying = true;
    EXPECT_EQ(accessibilityLabel({}, values), QString());
    // The separator goes between sentences, so the label does not end in a full stop.
    EXPECT_EQ(accessibilityLabel({K::vipWaiting, K::music}, values),
        QStringLiteral("A message from Ana is waiting. Music playing"));
}

} // namespace
} // namespace brevane

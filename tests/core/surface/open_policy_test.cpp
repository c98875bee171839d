/*
 * Pins down the rules that decide whether a closed panel rests, peeks or opens, given the mode,
 * the pointer's place, a drag, the dwell, the configured delay and a click. The tests go from the
 * parts to the whole: mode names, the delay's clamping and peek threshold, the conditions that
 * come before the mode, then the modes themselves. The last table builds on the second test, since
 * a dwell is measured against the clamped delay, not the raw one.
 */
#include "core/surface/open_policy.h"

#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace OpenPolicy;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const Output kOpen {true, false};
const Output kPeek {false, true};

TEST(OpenMode, RawValuesAreExact)
{
    EXPECT_EQ(rawValue(OpenMode::hover), QStringLiteral("hover"));
    EXPECT_EQ(rawValue(OpenMode::delay), QStringLiteral("delay"));
    EXPECT_EQ(rawValue(OpenMode::click), QStringLiteral("click"));
    for (OpenMode mode : kAllOpenModes)
        EXPECT_EQ(openModeFromRawValue(rawValue(mode)), mode);
    // Matching is exact: a capital, a trailing blank, an empty string or an unknown word gives no
    // value, not a default mode.
    for (const char16_t *bad : {u"Hover", u"delay ", u"", u"tap"})
        EXPECT_FALSE(openModeFromRawValue(QStringView(bad)).has_value());
}

TEST(OpenPolicy, DelayIsClampedAndPeeksFromHalfASecond)
{
    struct Row
    {
        double delay, clamped;
        bool peeks;
    };
    // Finite delays are held between 0.1 and 1.5, while NaN and both infinities become 0.25, so
    // infinity does not count as a very long delay. The peek threshold lies just under 0.5: 0.4989
    // does not peek, 0.499 does.
    const Row rows[] = {
        {-1, 0.1, false},
        {0, 0.1, false},
        {0.05, 0.1, false},
        {0.1, 0.1, false},
        {0.25, 0.25, false},
        {0.3, 0.3, false},
        {0.4989, 0.4989, false},
        {0.499, 0.499, true},
        {0.5, 0.5, true},
        {1.5, 1.5, true},
        {9, 1.5, true},
        {100, 1.5, true},
        {kInf, 0.25, false},
        {-kInf, 0.25, false},
        {kNaN, 0.25, false},
    };
    for (const Row &row : rows) {
        EXPECT_DOUBLE_EQ(clampedDelay(row.delay), row.clamped) << row.delay;
        EXPECT_EQ(peeksWhileWaiting(row.delay), row.peeks) << row.delay;
    }
}

TEST(OpenPolicy, OutsideHeldShutAndDragsDecideBeforeTheMode)
{
    for (OpenMode mode : kAllOpenModes) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        for (bool clicked : {false, true}) {
            for (bool drag : {false, true}) {
                EXPECT_EQ(closed(mode, false, false, drag, 5.0, 0.5, clicked), Output::rest);
                // Being held shut wins even over a drag, which would otherwise open the panel at
                // once.
                EXPECT_EQ(closed(mode, true, true, drag, 5.0, 0.5, clicked), Output::rest);
            }
        }
        // A drag inside an unlocked panel opens at once, without dwell or click.
        EXPECT_EQ(closed(mode, true, false, true, std::nullopt, 1.5, false), kOpen);
    }
}

TEST(OpenPolicy, ModesInside)
{
    struct Row
    {
        const char *name;
        OpenMode mode;
        std::optional<double> dwell;
        double delay;
        bool clicked;
        Output out;
    };
    // In delay mode the panel opens once the dwell reaches the clamped delay: a delay of 5 becomes
    // 1.5, so 1.5 opens and 1.4 only peeks. Until then the delay picks the waiting state: 0.5
    // peeks, 0.3 rests. Click mode peeks whatever the delay, even for NaN.
    const Row rows[] = {
        {"hover opens at once", OpenMode::hover, std::nullopt, 1.5, false, kOpen},
        {"delay 0.5, no dwell", OpenMode::delay, std::nullopt, 0.5, false, kPeek},
        {"delay 0.5, dwell 0.49", OpenMode::delay, 0.49, 0.5, false, kPeek},
        {"delay 0.5, dwell 0.5", OpenMode::delay, 0.5, 0.5, false, kOpen},
        {"delay 0.3, dwell 0.1", OpenMode::delay, 0.1, 0.3, false, Output::rest},
        {"delay 0.05 clamps to 0.1", OpenMode::delay, 0.1, 0.05, false, kOpen},
        {"delay 5 clamps to 1.5, dwell 1.5", OpenMode::delay, 1.5, 5, false, kOpen},
        {"delay 5 clamps to 1.5, dwell 1.4", OpenMode::delay, 1.4, 5, false, kPeek},
        {"NaN delay, dwell 0.25", OpenMode::delay, 0.25, kNaN, false, kOpen},
        {"NaN delay, dwell 0.24", OpenMode::delay, 0.24, kNaN, false, Output::rest},
        {"NaN dwell never opens", OpenMode::delay, kNaN, 0.5, false, kPeek},
        {"a click does not hurry delay", OpenMode::delay, 0.0, 0.3, true, Output::rest},
        {"click, none", OpenMode::click, std::nullopt, kNaN, false, kPeek},
        {"click, clicked", OpenMode::click, std::nullopt, 0.25, true, kOpen},
    };
    for (const Row &row : rows) {
        const Output out = closed(row.mode, true, false, false, row.dwell, row.delay, row.clicked);
        EXPECT_EQ(out, row.out) << row.name;
        EXPECT_FALSE(out.open && out.peek) << row.name;
    }
}

} // namespace
} // namespace brevane

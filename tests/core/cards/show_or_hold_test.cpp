/*
 * Checks a table of hold policies against triage modes, one expected answer per pair. Columns are
 * matched to kAllTriageModes by index, so reordering that list breaks the table.
 */
#include "core/cards/show_or_hold.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(ShowOrHold, EveryPolicyUnderEveryMode)
{
    // Columns: everything, triage, vipOnly, silent.
    struct Row
    {
        HoldPolicy policy;
        bool shown[4];
    };
    const Row rows[] = {
        {HoldPolicy::never, {true, true, true, true}},
        {HoldPolicy::lowPriority, {true, false, false, false}},
        {HoldPolicy::vip, {true, true, true, false}},
        {HoldPolicy::urgentAutomation, {true, true, false, false}},
    };
    for (const Row &row : rows) {
        // The loop follows the mode list, not the row, so a fifth mode needs a fifth column in
        // shown.
        for (size_t i = 0; i < kAllTriageModes.size(); ++i) {
            EXPECT_EQ(ShowOrHold::interrupts(row.policy, kAllTriageModes[i]), row.shown[i])
                << "policy " << static_cast<int>(row.policy) << " mode "
                << rawValue(kAllTriageModes[i]).toStdString();
        }
    }
}

} // namespace
} // namespace brevane

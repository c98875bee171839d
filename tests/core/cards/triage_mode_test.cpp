/*
 * Checks what each triage mode lets through and that modes survive the trip to text and back. The
 * rules are tested as a table with one row per mode and one column per rule function.
 */
#include "core/cards/triage_mode.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(TriageMode, RulesPerMode)
{
    struct Row
    {
        TriageMode mode;
        bool vip, otp, urgent, urgentAutomation, holdsLow;
    };
    // No column follows from another: everything answers false for urgent but true for urgent
    // automation, while vipOnly refuses both and still allows codes.
    const Row rows[] = {
        {TriageMode::everything, true, true, false, true, false},
        {TriageMode::triage, true, true, true, true, true},
        {TriageMode::vipOnly, true, true, false, false, true},
        {TriageMode::silent, false, false, false, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(rawValue(r.mode).toStdString());
        EXPECT_EQ(allowsVIP(r.mode), r.vip);
        EXPECT_EQ(allowsOTP(r.mode), r.otp);
        EXPECT_EQ(allowsUrgent(r.mode), r.urgent);
        EXPECT_EQ(allowsUrgentAutomation(r.mode), r.urgentAutomation);
        EXPECT_EQ(holdsLowPriority(r.mode), r.holdsLow);
    }
}

TEST(TriageMode, RawValuesAreExact)
{
    for (TriageMode mode : kAllTriageModes)
        EXPECT_EQ(triageModeFromRawValue(rawValue(mode)), mode);
    EXPECT_EQ(rawValue(TriageMode::vipOnly), QStringLiteral("vipOnly"));
    // Neither case nor surrounding spaces are forgiven, so callers must pass the text unchanged.
    for (const char16_t *bad : {u"Triage", u" triage", u"triage ", u"", u"viponly"})
        EXPECT_FALSE(triageModeFromRawValue(QStringView(bad)).has_value());
}

} // namespace
} // namespace brevane

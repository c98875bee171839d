/*
 * Checks that each triage source converts to its exact text and back.
 */
#include "core/cards/triage_source.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(TriageSource, RawValuesRoundTripAndNothingElseParses)
{
    EXPECT_EQ(rawValue(TriageSource::unset), QStringLiteral("unset"));
    EXPECT_EQ(rawValue(TriageSource::focusFilter), QStringLiteral("focusFilter"));
    for (TriageSource source : kAllTriageSources)
        EXPECT_EQ(triageSourceFromRawValue(rawValue(source)), source);

    // Even a trailing line break is refused, so text read from a file must be stripped first.
    for (const char16_t *raw : {u"", u"Unset", u"focusfilter", u" focusFilter", u"focusFilter\n"})
        EXPECT_EQ(triageSourceFromRawValue(QStringView(raw)), std::nullopt);
}

} // namespace
} // namespace brevane

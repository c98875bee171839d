/*
 * Checks that the app enum and TriageMode stay in step, and that the display texts are exact. The
 * first test walks both lists by index, comparing raw values and converting each entry to its
 * partner and back from text. The second compares titles and subtitles with fixed literals.
 */
#include "core/cards/triage_mode_app_enum.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(TriageModeAppEnum, MirrorsTriageModeByRawValueInTheSameOrder)
{
    // Must stop the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(kAllTriageModeAppEnums.size(), kAllTriageModes.size());
    for (std::size_t i = 0; i < kAllTriageModeAppEnums.size(); ++i) {
        const TriageModeAppEnum mode = kAllTriageModeAppEnums[i];
        EXPECT_EQ(rawValue(mode), rawValue(kAllTriageModes[i]));
        EXPECT_EQ(toTriageMode(mode), kAllTriageModes[i]);
        EXPECT_EQ(triageModeAppEnumFromRawValue(rawValue(mode)), mode);
    }
    // Parsing is exact: other case, a leading space, an empty text and an unknown word all give no
    // value.
    for (const char16_t *raw : {u"", u"VIPOnly", u"viponly", u" silent", u"quiet"})
        EXPECT_EQ(triageModeAppEnumFromRawValue(QStringView(raw)), std::nullopt);
}

TEST(TriageModeAppEnum, DisplayTextsWithAsciiApostrophes)
{
    EXPECT_EQ(kTriageModeAppEnumTypeDisplayName, u"Brevane filter");
    const struct
    {
        TriageModeAppEnum mode;
        const char *title;
        const char *subtitle;
    } rows[] = {
        {TriageModeAppEnum::everything, "Everything gets through",
            "Nothing is held. Brevane behaves as it normally does."},
        {TriageModeAppEnum::triage, "VIPs, codes, and anything urgent",
            "Email and automation posts wait, counted, until you're back."},
        {TriageModeAppEnum::vipOnly, "VIPs and codes only",
            "An urgent text from someone you haven't saved waits with everything else."},
        {TriageModeAppEnum::silent, "Nothing gets through",
            "Even VIPs are held and counted. Pair this one with Sleep."},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.title);
        const CaseDisplayRepresentation shown = caseDisplayRepresentation(r.mode);
        // Byte for byte: the texts are plain ASCII, apostrophes included.
        EXPECT_EQ(shown.title.toUtf8(), QByteArray(r.title));
        // Comparing UTF-8 bytes makes a curly apostrophe fail, as it takes three bytes instead of
        // one.
        EXPECT_EQ(shown.subtitle.toUtf8(), QByteArray(r.subtitle));
    }
}

} // namespace
} // namespace brevane

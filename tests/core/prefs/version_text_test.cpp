#include "core/prefs/version_text.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(VersionText, ReleaseAndBuildWithoutAStandInNumber)
{
    const struct
    {
        std::optional<QString> release;
        std::optional<QString> build;
        QString shown;
    } cases[] = {
        {u"1.4"_s, u"57"_s, u"1.4 (57)"_s},
        {u"1.4"_s, std::nullopt, u"1.4"_s},
        {std::nullopt, std::nullopt, u"dev"_s},
        {u""_s, u""_s, u"dev"_s},
    };
    for (const auto &each : cases)
        EXPECT_EQ(VersionText::versionString(each.release, each.build), each.shown);
}

} // namespace
} // namespace brevane

/*
 * Checks that cleanPath() resolves dots and surplus slashes from the text alone, so the paths need
 * not exist.
 */
#include "core/base/clean_path.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(CleanPathTest, DotsAndSlashesAreResolvedAsText)
{
    // "a/../.." becomes "..": the first ".." cancels a, the second has nothing left to cancel and
    // stays. Directly under the root it is dropped instead.
    const struct
    {
        QString path;
        QString cleaned;
    } cases[] = {
        {u"/media/../usr/bin/brevane"_s, u"/usr/bin/brevane"_s},
        {u"/media/ana/./USB//brevane"_s, u"/media/ana/USB/brevane"_s},
        {u"/run/media/ana/USB/brevane/"_s, u"/run/media/ana/USB/brevane"_s},
        {u"/../media/x"_s, u"/media/x"_s},
        {u"/"_s, u"/"_s},
        {u"//"_s, u"/"_s},
        {u"/a/.."_s, u"/"_s},
        {u"a/../.."_s, u".."_s},
        {u"../a/./b/../c"_s, u"../a/c"_s},
        {u"./"_s, u"."_s},
        {u"a/.."_s, u"."_s},
        {u"..."_s, u"..."_s},
        {{}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cleanPath(c.path), c.cleaned) << c.path.toStdString();
}

} // namespace
} // namespace brevane

/*
 * Checks that each surface style survives the trip to its raw string and back, that near misses
 * are refused, and which style is the default with and without a notch.
 */
#include "core/surface/surface_style.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(SurfaceStyle, RawValuesAreExact)
{
    EXPECT_EQ(rawValue(SurfaceStyle::quiet), QStringLiteral("quiet"));
    EXPECT_EQ(rawValue(SurfaceStyle::tab), QStringLiteral("tab"));
    EXPECT_EQ(rawValue(SurfaceStyle::off), QStringLiteral("off"));
    // The list's order is part of the contract: quiet comes first.
    EXPECT_EQ(kAllSurfaceStyles[0], SurfaceStyle::quiet);
    for (SurfaceStyle style : kAllSurfaceStyles)
        EXPECT_EQ(surfaceStyleFromRawValue(rawValue(style)), style);
    for (const char16_t *bad : {u"Tab", u"hidden", u"", u" off", u"QUIET"})
        EXPECT_FALSE(surfaceStyleFromRawValue(QStringView(bad)).has_value());
}

TEST(SurfaceStyle, DefaultIsTabOnlyWithANotch)
{
    EXPECT_EQ(defaultSurfaceStyle(true), SurfaceStyle::tab);
    EXPECT_EQ(defaultSurfaceStyle(false), SurfaceStyle::quiet);
}

} // namespace
} // namespace brevane

/*
 * Checks that each menu bar icon style survives the trip to its raw string and back, and that
 * parsing is exact: different case or a stray space gives nullopt, not the nearest style.
 */
#include "core/cards/menu_bar_icon_style.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(MenuBarIconStyle, CasesInOrderWithTheirRawValues)
{
    QStringList raws;
    for (MenuBarIconStyle style : kAllMenuBarIconStyles) {
        raws << rawValue(style);
        EXPECT_EQ(menuBarIconStyleFromRawValue(rawValue(style)), style);
    }
    EXPECT_EQ(raws, QStringList({"signal", "dot", "hidden"}));
}

TEST(MenuBarIconStyle, AcceptsExactlyTheThreeRawValues)
{
    for (const char16_t *raw : {u"", u"Signal", u"DOT", u" hidden", u"hidden ", u"none"})
        EXPECT_EQ(menuBarIconStyleFromRawValue(QStringView(raw)), std::nullopt);
}

} // namespace
} // namespace brevane

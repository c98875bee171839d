/*
 * Checks how the Qt platform is chosen from the requested platform and the X and Wayland displays.
 * An X display always leads to xcb, with a message only when that overrides a request; without one
 * the platform stays empty and the message says what is needed.
 */
#include "core/shell/window_system_choice.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(WindowSystemChoiceTest, AnXDisplayAlwaysMeansX11AndAnOverriddenRequestIsSaid)
{
    struct Case
    {
        QString requested;
        QString display;
        QString wayland;
        bool logged;
    };
    // A request is kept in full when it starts with xcb, options included. "wayland;xcb" names xcb
    // only as second choice, so it is replaced and the message says so. An empty request is
    // replaced silently, since nothing was overridden.
    const Case cases[] = {
        {{}, u":0"_s, {}, false},
        {{}, u":0"_s, u"wayland-0"_s, false},
        {u"xcb"_s, u":1"_s, u"wayland-0"_s, false},
        {u"xcb:display=:2"_s, u":1"_s, {}, false},
        {u"wayland"_s, u":0"_s, u"wayland-0"_s, true},
        {u"wayland;xcb"_s, u":0"_s, u"wayland-0"_s, true},
        {u"offscreen"_s, u":0"_s, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested.toStdString());
        const WindowSystemChoice::Choice choice =
            WindowSystemChoice::choose(c.requested, c.display, c.wayland);
        EXPECT_EQ(choice.platform, c.requested.startsWith(u"xcb"_s) ? c.requested : u"xcb"_s);
        EXPECT_EQ(!choice.message.isEmpty(), c.logged);
        if (c.logged) {
            EXPECT_TRUE(choice.message.contains(u"QT_QPA_PLATFORM="_s + c.requested));
            EXPECT_TRUE(choice.message.contains(u"xcb"_s));
        }
    }
}

TEST(WindowSystemChoiceTest, WithoutAnXDisplayItCannotRunAndSaysWhatItNeeds)
{
    // A Wayland display alone is not enough, and it changes the advice: here XWayland is named,
    // below just an X display.
    const auto wayland = WindowSystemChoice::choose(u"wayland"_s, {}, u"wayland-0"_s);
    EXPECT_TRUE(wayland.platform.isEmpty());
    EXPECT_TRUE(wayland.message.contains(u"needs XWayland"_s)) << wayland.message.toStdString();

    const auto none = WindowSystemChoice::choose({}, {}, {});
    EXPECT_TRUE(none.platform.isEmpty());
    EXPECT_TRUE(none.message.contains(u"needs an X display"_s)) << none.message.toStdString();
}

} // namespace
} // namespace brevane

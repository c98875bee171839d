#include "platform/screens/screens_qt.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(QtScreensTest, ScreensOfTheApplication)
{
    // The offscreen platform names its one screen nothing, so no EDID is looked
    // up for it; the frames come through all the same.
    const QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    // An empty folder in place of the machine's DRM connectors.
    const QTemporaryDir drm;
    const QtScreens screens(drm.path());
    const QList<Screen> all = screens.screens();
    ASSERT_EQ(all.size(), QGuiApplication::screens().size());
    const Screen &first = all.first();
    EXPECT_EQ(first.name, primary->name());
    EXPECT_EQ(first.identity.connector, primary->name());
    const QRect geometry = primary->geometry();
    const QRect available = primary->availableGeometry();
    EXPECT_EQ(first.geometry.frame, QRectF(0, 0, geometry.width(), geometry.height()));
    EXPECT_EQ(first.geometry.visibleFrame.height(), available.height());
    EXPECT_EQ(first.nativeFrame.topLeft(), QPointF(geometry.topLeft()));
    EXPECT_FALSE(first.hasNotch());
    EXPECT_EQ(screens.screen(primary->name()), first);
    EXPECT_EQ(screens.screen(u"nowhere"_s), std::nullopt);
    EXPECT_EQ(screens.primaryHeight(), geometry.height());
}

} // namespace
} // namespace brevane

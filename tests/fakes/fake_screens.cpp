/*
 * Keeps a list of screens for tests and turns its replacement into signals, using ScreenLayout to
 * work out which names differ. It also builds Screen values from a frame and a menu bar height.
 */
#include "tests/fakes/fake_screens.h"

#include "core/surface/full_screen_cover.h"
#include "platform/screens/screen_layout.h"

#include <utility>

namespace brevane {

FakeScreens::FakeScreens(QList<Screen> screens, QObject *parent)
    : Screens(parent)
    , m_screens(std::move(screens))
{ }

FakeScreens::~FakeScreens() = default;

void FakeScreens::setScreens(const QList<Screen> &screens)
{
    const ScreenLayout::Changes changes = ScreenLayout::changes(m_screens, screens);
    // Stored before the signals go out, so a listener that calls screens() already gets the new
    // list.
    m_screens = screens;
    for (const QString &name : changes.removed)
        Q_EMIT screenRemoved(name);
    for (const QString &name : changes.added)
        Q_EMIT screenAdded(name);
    for (const QString &name : changes.changed)
        Q_EMIT screenChanged(name);
}

Screen FakeScreens::make(const QString &connector, const QRectF &frame, double primaryHeight,
    double menuBarHeight, quint32 vendor, quint32 model, quint32 serial)
{
    Screen screen;
    screen.name = connector;
    screen.geometry.frame = frame;
    // AppKit's y axis points up, so the menu bar comes off the maximum y: a frame of height 1080
    // with a bar of 24 keeps its origin and leaves 1056.
    screen.geometry.visibleFrame = frame.adjusted(0, 0, 0, -menuBarHeight);
    screen.nativeFrame = FullScreenCover::quartzRect(frame, primaryHeight);
    screen.identity = DisplayIdentity {connector, vendor, model, serial, connector};
    return screen;
}

} // namespace brevane

/*
 * Converts Qt's top-down screen rectangles into the bottom-up ones the panels use, and compares
 * two converted lists by screen name. screens() measures everything against the first entry, so
 * the caller must put the primary there. changes() keeps no state and relies on names being unique
 * within each list.
 */
#include "platform/screens/screen_layout.h"

#include "core/surface/full_screen_cover.h"

#include <algorithm>

namespace brevane::ScreenLayout {

namespace {

const Screen *named(const QList<Screen> &list, const QString &name)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const Screen &s) { return s.name == name; });
    return it == list.end() ? nullptr : &*it;
}

} // namespace

QList<Screen> screens(const QList<SystemScreen> &primaryFirst)
{
    QList<Screen> result;
    if (primaryFirst.isEmpty())
        return result;
    const QPoint origin = primaryFirst.first().geometry.topLeft();
    const double primaryHeight = primaryFirst.first().geometry.height();
    // Top-down rectangles relative to the primary's top left flip into
    // AppKit's bottom-up ones; the flip is its own inverse.
    const auto appKit = [&](const QRect &topDown) {
        // With a primary 1080 high at the origin, a 1024 high screen directly below it starts at y
        // 1080 top-down and ends up at 1080 - 1080 - 1024 = -1024.
        return FullScreenCover::quartzRect(QRectF(topDown.translated(-origin)), primaryHeight);
    };
    result.reserve(primaryFirst.size());
    for (const SystemScreen &system : primaryFirst) {
        Screen screen;
        screen.name = system.name;
        screen.geometry.frame = appKit(system.geometry);
        screen.geometry.visibleFrame = appKit(system.availableGeometry);
        // Only the size is scaled: 1280x720 at (1920, 0) with ratio 1.5 becomes 1920x1080, still
        // at (1920, 0).
        screen.nativeFrame = QRectF(
            QPointF(system.geometry.topLeft()), QSizeF(system.geometry.size()) * system.devicePixelRatio);
        screen.identity = system.identity;
        screen.topInset = system.topInset;
        result.append(screen);
    }
    return result;
}

Changes changes(const QList<Screen> &before, const QList<Screen> &after)
{
    Changes result;
    for (const Screen &screen : after) {
        const Screen *old = named(before, screen.name);
        if (!old)
            result.added.append(screen.name);
        else if (!(*old == screen))
            result.changed.append(screen.name);
    }
    for (const Screen &screen : before) {
        if (!named(after, screen.name))
            result.removed.append(screen.name);
    }
    return result;
}

} // namespace brevane::ScreenLayout

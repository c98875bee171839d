#pragma once

#include "tests/fakes/main_queue_pump.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QQuickWindow>

#include <algorithm>
#include <functional>

namespace brevane {

// Reads `value` until two frames rendered after a reading leave it unchanged: what an animation, a
// layout or the window's placement still moved has come to rest. The frames are asked for, so a
// window at rest renders them too; the second is the first whose state was taken after the
// reading. `settled` holds the last reading. False when it does not settle within `timeoutMs`.
template<typename Value>
[[nodiscard]] bool settleAcrossFrames(
    QQuickWindow &window, const std::function<Value()> &value, Value &settled, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    settled = value();
    while (!deadline.hasExpired()) {
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
                ++frames;
                if (frames < 2)
                    window.update();
            });
        window.update();
        const bool rendered =
            waitUntil([&] { return frames >= 2; }, int(std::max<qint64>(deadline.remainingTime(), 0)));
        QObject::disconnect(counting);
        const Value now = value();
        if (rendered && now == settled)
            return true;
        settled = now;
    }
    return false;
}

} // namespace brevane

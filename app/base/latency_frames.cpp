#include "app/base/latency_frames.h"

#include "platform/logging/latency_trace.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace brevane::LatencyFrames {

void traceNextFrames()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        QObject::connect(
            quick, &QQuickWindow::beforeSynchronizing, quick,
            [] { LatencyTrace::mark("frame: scene synchronised"); }, Qt::SingleShotConnection);
        QObject::connect(
            quick, &QQuickWindow::afterRendering, quick, [] { LatencyTrace::mark("frame: rendered"); },
            Qt::SingleShotConnection);
        QObject::connect(
            quick, &QQuickWindow::frameSwapped, quick,
            [] { LatencyTrace::mark("frame: handed to the X server"); }, Qt::SingleShotConnection);
    }
}

} // namespace brevane::LatencyFrames

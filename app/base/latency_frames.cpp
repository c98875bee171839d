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
        // Each stage of the frame once, in the order the render loop passes them: what lies between
        // two marks is the work of that step (animations, then polish and layout, the scene's sync,
        // the drawing, the hand-over).
        const auto markOnce = [quick](auto signal, const char *stage) {
            QObject::connect(
                quick, signal, quick, [stage] { LatencyTrace::mark(stage); }, Qt::SingleShotConnection);
        };
        markOnce(&QQuickWindow::afterAnimating, "frame: animations advanced");
        markOnce(&QQuickWindow::beforeSynchronizing, "frame: polished (items laid out)");
        markOnce(&QQuickWindow::beforeRendering, "frame: scene synchronised");
        markOnce(&QQuickWindow::afterRendering, "frame: rendered");
        markOnce(&QQuickWindow::frameSwapped, "frame: handed to the X server");
    }
}

} // namespace brevane::LatencyFrames

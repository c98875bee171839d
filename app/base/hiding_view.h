#pragma once

#include <QEvent>
#include <QQuickView>

namespace brevane {

// A window that closing only hides: the windows made once and kept (Preferences,
// Recent Notifications) come back with their state on the next open.
class HidingView : public QQuickView
{
public:
    using QQuickView::QQuickView;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            hide();
            return true;
        }
        return QQuickView::event(event);
    }
};

} // namespace brevane

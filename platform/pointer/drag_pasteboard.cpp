#include "platform/pointer/drag_pasteboard.h"

#include "platform/pointer/drag_pasteboard_x11.h"

#include <QGuiApplication>

namespace brevane {

DragPasteboard::~DragPasteboard() = default;

namespace {

// Nothing is ever dragged onto a display the application does not draw on.
class NoDragPasteboard final : public DragPasteboard
{
public:
    [[nodiscard]] long changeCount() override { return 0; }
    // Equal to changeCount() for every press time, so comparing the two shows no new drag.
    [[nodiscard]] long changeCountBefore(quint32) override { return 0; }
    [[nodiscard]] bool canReadFileURLs() override { return false; }
    void listenOver(const QRectF &) override { }
};

} // namespace

std::unique_ptr<DragPasteboard> makeSystemDragPasteboard()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        auto x11 = std::make_unique<X11DragPasteboard>();
        // The constructor reports failure only through this; an unconnected object is destroyed on
        // leaving the block.
        if (x11->isConnected())
            return x11;
    }
    return std::make_unique<NoDragPasteboard>();
}

} // namespace brevane

#pragma once

#include <QRectF>
#include <QtGlobal>

#include <memory>

namespace brevane {

// What is being dragged between applications right now, as far as the hover
// engine asks: a counter that changes whenever a new drag takes the drag
// clipboard, and whether the dragged data offers file URLs.
class DragPasteboard
{
public:
    virtual ~DragPasteboard();

    // Changes (grows) every time a new drag source takes over the drag data.
    [[nodiscard]] virtual long changeCount() = 0;
    // What changeCount() was just before `time` (milliseconds on the display's
    // clock, as a pointer press is stamped): drags that took the clipboard at
    // that moment or later are not counted. The press that starts a drag may
    // be heard only after the drag took the clipboard.
    [[nodiscard]] virtual long changeCountBefore(quint32 time) = 0;
    // Whether the current drag offers file URLs. Cheap to ask repeatedly: the
    // answer for one drag is worked out once.
    [[nodiscard]] virtual bool canReadFileURLs() = 0;
    // Where a drag over a closed notch should be heard, in desktop
    // coordinates (as the pointer monitor gives positions); empty for
    // nowhere. A source may name its types only to the window under the
    // pointer, and a closed notch may draw nothing there to be found: the
    // clipboard keeps something there to hear them, which takes no drop.
    virtual void listenOver(const QRectF &area) = 0;
};

// The X11 implementation (the XDND selection); one that never sees a drag when
// no X11 display is reachable.
[[nodiscard]] std::unique_ptr<DragPasteboard> makeSystemDragPasteboard();

} // namespace brevane

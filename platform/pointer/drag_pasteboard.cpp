#include "platform/pointer/drag_pasteboard.h"

namespace brevane {

DragPasteboard::~DragPasteboard() = default;

} // namespace brevane

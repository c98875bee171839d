#pragma once

#include <QtGlobal>

namespace brevane {

// The display's millisecond clock, shared by the fakes of the pointer and of
// the drag clipboard: each event a test makes comes one millisecond after the
// one before, so the order of a test's calls is the order on the display. A
// test that lets an event be heard late takes its moment here first.
inline quint32 nextFakeDisplayTime()
{
    static quint32 now = 0;
    return ++now;
}

} // namespace brevane

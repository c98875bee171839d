#pragma once

#include "platform/screens/window_list.h"

#include <QList>

namespace brevane {

// A window list a test fills in; counts how often it was read.
class FakeWindowList final : public WindowList
{
public:
    [[nodiscard]] QList<FullScreenCover::Window> windows() override
    {
        ++reads;
        return rows;
    }

    QList<FullScreenCover::Window> rows;
    int reads = 0;
};

} // namespace brevane

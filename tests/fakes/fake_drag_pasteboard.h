#pragma once

#include "platform/pointer/drag_pasteboard.h"

namespace brevane {

// A drag clipboard a test fills in; counts how often the file-URL question was
// asked, so a test can check that the engine leaves the contents alone at rest.
class FakeDragPasteboard final : public DragPasteboard
{
public:
    [[nodiscard]] long changeCount() override
    {
        ++changeCountReads;
        return count;
    }
    [[nodiscard]] bool canReadFileURLs() override
    {
        ++fileURLReads;
        return offersFileURLs;
    }

    // A new drag takes the clipboard.
    void beginDrag(bool withFiles)
    {
        ++count;
        offersFileURLs = withFiles;
    }

    long count = 0;
    bool offersFileURLs = false;
    int changeCountReads = 0;
    int fileURLReads = 0;
};

} // namespace brevane

#pragma once

#include "platform/pointer/drag_pasteboard.h"
#include "tests/fakes/fake_display_clock.h"

#include <QList>
#include <QRectF>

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
    [[nodiscard]] long changeCountBefore(quint32 time) override
    {
        ++changeCountReads;
        long before = 0;
        for (const quint32 taken : std::as_const(takenAt))
            before += taken < time;
        return before;
    }
    [[nodiscard]] bool canReadFileURLs() override
    {
        ++fileURLReads;
        return offersFileURLs;
    }

    void listenOver(const QRectF &area) override { listenArea = area; }

    // A new drag takes the clipboard, now on the display's clock.
    void beginDrag(bool withFiles)
    {
        ++count;
        takenAt.append(nextFakeDisplayTime());
        offersFileURLs = withFiles;
    }

    long count = 0;
    QList<quint32> takenAt;
    bool offersFileURLs = false;
    // Where the engine last asked the clipboard to listen for a drag's types.
    QRectF listenArea;
    int changeCountReads = 0;
    int fileURLReads = 0;
};

} // namespace brevane

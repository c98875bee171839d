#pragma once

#include "platform/pointer/pointer_monitor.h"
#include "tests/fakes/fake_display_clock.h"

#include <optional>

namespace brevane {

// A pointer a test moves by hand: it sets the position and the pressed state,
// then emits the events it wants the engine to see, in the order it wants.
class FakePointerMonitor final : public PointerMonitor
{
public:
    explicit FakePointerMonitor(QObject *parent = nullptr)
        : PointerMonitor(parent)
    { }

    bool start() override
    {
        ++starts;
        running = startResult;
        return startResult;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }

    [[nodiscard]] QPointF position() const override { return pointerPosition; }
    [[nodiscard]] bool anyButtonPressed() const override { return buttonPressed; }
    void setInsideOwnWindow(bool inside) override { insideOwnWindow = inside; }

    // Moves the pointer and tells listeners, as a real move would.
    void moveTo(QPointF to, bool leftDragging = false)
    {
        pointerPosition = to;
        Q_EMIT moved(leftDragging);
    }
    // Presses or releases the left button (the pressed state follows); a
    // press is stamped now, or at `at` for one heard late.
    void pressLeft(std::optional<quint32> at = std::nullopt)
    {
        buttonPressed = true;
        Q_EMIT leftPressed(at ? *at : nextFakeDisplayTime());
    }
    void releaseLeft()
    {
        buttonPressed = false;
        Q_EMIT leftReleased();
    }

    // What start() answers, and what happened so far.
    bool startResult = true;
    bool running = false;
    int starts = 0;
    int stops = 0;

    QPointF pointerPosition;
    bool buttonPressed = false;
    // What the engine last said of the pointer and the application's own windows.
    bool insideOwnWindow = false;
};

} // namespace brevane

#pragma once

#include <QObject>

#include <memory>

class QRegion;
class QWindow;

namespace brevane {

// What the shell's overlay windows (the notch panels) need of the window
// system beyond what Qt offers. Whether a compositing manager blends windows
// with what lies under them: without one, the transparent pixels of a window
// show black, so a window draws only within a shape that follows its content.
// And the keyboard for a window that the window manager never focuses: it is
// taken when a person clicks into a text field and given back, to the window
// that had it, once the field is done.
//
// The shell owns one for all panels; main thread only.
class OverlayWindows : public QObject
{
    Q_OBJECT

public:
    explicit OverlayWindows(QObject *parent = nullptr);
    ~OverlayWindows() override;
    Q_DISABLE_COPY_MOVE(OverlayWindows)

    // Whether a compositing manager draws the screen now.
    [[nodiscard]] virtual bool compositing() const = 0;

    // Limits `window` to `area` (device pixels from the window's top left):
    // outside it the window shows what is beneath and lets the pointer
    // through. A window that lets the pointer through everywhere keeps doing so.
    virtual void setShape(QWindow &window, const QRegion &area) = 0;
    // The window covers its whole rectangle again.
    virtual void clearShape(QWindow &window) = 0;

    // Takes a shown window off the screen while it has nothing to draw, and
    // puts it back: Qt still counts it as shown (its state and its view are
    // kept), only the window system stops showing it and handing it the
    // pointer. Withdrawing a window that is not on the screen does nothing.
    virtual void withdraw(QWindow &window) = 0;
    virtual void restore(QWindow &window) = 0;

    // Whether a window can let the pointer through part of itself (an input
    // shape) and still hear the pointer leave. Not under XWayland: the
    // compositor hands XWayland the pointer over the whole window whatever its
    // shape (mutter keeps the shape it mapped with, sway and weston none),
    // and the X server then sees it over no window at all.
    [[nodiscard]] virtual bool inputShapesHonoured() const { return true; }

    // Gives the keyboard to `window`, remembering which window had it.
    virtual void takeKeyboard(QWindow &window) = 0;
    // Gives the keyboard back to the window that had it before `window` took
    // it, provided `window` still has it (a person may have moved on to
    // another window meanwhile) and the other window is still there.
    virtual void returnKeyboard(QWindow &window) = 0;

Q_SIGNALS:
    void compositingChanged();
};

// The X11 implementation: the owner of the screen's _NET_WM_CM_S<n>
// selection, followed through XFixes, and SHAPE bounding and input regions.
// Without an X11 display, one that always reports a compositor (nothing is
// ever shaped) and leaves the keyboard to Qt.
[[nodiscard]] std::unique_ptr<OverlayWindows> makeSystemOverlayWindows();

} // namespace brevane

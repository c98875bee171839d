#include "platform/overlay/overlay_windows.h"

#include "platform/overlay/overlay_windows_x11.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

namespace brevane {

OverlayWindows::OverlayWindows(QObject *parent)
    : QObject(parent)
{ }

OverlayWindows::~OverlayWindows() = default;

namespace {

// Off X11 nothing is ever shaped: the window system blends (or nothing is
// drawn at all, offscreen), and Qt gives the keyboard as it can.
class QtOnlyOverlayWindows final : public OverlayWindows
{
public:
    [[nodiscard]] bool compositing() const override { return true; }
    void setShape(QWindow &, const QRegion &) override { }
    void clearShape(QWindow &) override { }
    void withdraw(QWindow &) override { }
    void restore(QWindow &) override { }
    void takeKeyboard(QWindow &window) override { window.requestActivate(); }
    void returnKeyboard(QWindow &) override { }
};

} // namespace

std::unique_ptr<OverlayWindows> makeSystemOverlayWindows()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto x11 = std::make_unique<X11OverlayWindows>();
        if (x11->isConnected())
            return x11;
    }
    return std::make_unique<QtOnlyOverlayWindows>();
}

} // namespace brevane

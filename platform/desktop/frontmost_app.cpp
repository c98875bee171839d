#include "platform/desktop/frontmost_app.h"

#include "platform/desktop/frontmost_app_x11.h"

#include <QGuiApplication>

namespace brevane {

FrontmostApp::~FrontmostApp() = default;

namespace {

// Wayland and offscreen: no desktop-wide notion of the active window is open to clients.
class UnknownFrontmostApp final : public FrontmostApp
{
public:
    std::optional<QString> frontmostApplication() override { return std::nullopt; }
    std::optional<QString> applicationOfWindow(quint32) override { return std::nullopt; }
};

} // namespace

std::unique_ptr<FrontmostApp> makeSystemFrontmostApp()
{
    // Under Wayland, XWayland's active window says nothing about native windows in front.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto x11 = std::make_unique<X11FrontmostApp>();
        if (x11->isConnected())
            return x11;
    }
    return std::make_unique<UnknownFrontmostApp>();
}

} // namespace brevane

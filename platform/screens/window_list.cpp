#include "platform/screens/window_list.h"

#include "platform/logging/logging.h"
#include "platform/screens/window_list_x11.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace brevane {

WindowList::~WindowList() = default;

bool WindowList::isCovered(const QRectF &nativeFrame)
{
    return FullScreenCover::isCovered(
        nativeFrame, windows(), static_cast<qint32>(QCoreApplication::applicationPid()));
}

namespace {

// Without a window list nothing is known to cover a screen: the wings stay.
class NoWindowList final : public WindowList
{
public:
    QList<FullScreenCover::Window> windows() override
    {
        if (!std::exchange(m_logged, true))
            qCInfo(lcSurface, "Brevane: no X11 window list here; full-screen windows are not detected");
        return {};
    }

private:
    bool m_logged = false;
};

} // namespace

std::unique_ptr<WindowList> makeSystemWindowList()
{
    // Windows on a display the application does not draw on say nothing about
    // its screens; on Wayland, XWayland (when there is one) lists the X11 ones.
    const QString platform = QGuiApplication::platformName();
    if (!platform.isEmpty() && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal")) {
        auto x11 = std::make_unique<X11WindowList>();
        if (x11->isConnected())
            return x11;
    }
    return std::make_unique<NoWindowList>();
}

} // namespace brevane

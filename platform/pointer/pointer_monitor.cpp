#include "platform/pointer/pointer_monitor.h"

#include "platform/logging/logging.h"
#include "platform/pointer/pointer_monitor_x11.h"

#include <QGuiApplication>

#include <utility>

namespace brevane {

PointerMonitor::PointerMonitor(QObject *parent)
    : QObject(parent)
{ }

PointerMonitor::~PointerMonitor() = default;

namespace {

// Where the application draws on no display, no pointer crosses its windows.
class NoPointerMonitor final : public PointerMonitor
{
public:
    bool start() override
    {
        if (!std::exchange(m_logged, true))
            qCInfo(lcShell, "Brevane pointer: no X11 display here; pointer events are not delivered");
        return false;
    }
    void stop() override { }
    [[nodiscard]] QPointF position() const override { return {}; }
    [[nodiscard]] bool anyButtonPressed() const override { return false; }
    void setInsideOwnWindow(bool) override { }

private:
    bool m_logged = false;
};

} // namespace

std::unique_ptr<PointerMonitor> makeSystemPointerMonitor()
{
    // A pointer on a display the application does not draw on says nothing
    // about its panels.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return std::make_unique<NoPointerMonitor>();
    return std::make_unique<X11PointerMonitor>();
}

} // namespace brevane

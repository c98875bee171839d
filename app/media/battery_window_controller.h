#pragma once

#include <QObject>

#include <memory>

class QQuickWindow;

namespace brevane {

class AppContext;
class BatteryModel;
class EnergyModel;
class ScheduledWork;

// The battery window: one window, made on the first show() and reused after
// it is closed. While it is open the battery detail is read again every 5 s;
// closed, it costs nothing.
//
// Main thread only.
class BatteryWindowController : public QObject
{
    Q_OBJECT

public:
    BatteryWindowController(AppContext &context, BatteryModel &battery, EnergyModel &energy);
    ~BatteryWindowController() override;
    Q_DISABLE_COPY_MOVE(BatteryWindowController)

    // Reads the detail, starts a sample of busy processes, (re)starts the
    // refresh and brings the window to the front on the pointer's screen.
    void show();

    [[nodiscard]] QQuickWindow *window() const { return m_window.get(); }
    [[nodiscard]] bool refreshing() const { return m_refresh != nullptr; }

    static constexpr double kRefreshSeconds = 5.0;

private:
    void scheduleRefresh();
    [[nodiscard]] bool createWindow();

    AppContext &m_context;
    BatteryModel &m_battery;
    EnergyModel &m_energy;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<ScheduledWork> m_refresh;
};

} // namespace brevane

/*
 * Shows the battery window and keeps its detail fresh while it is visible. show() takes new
 * readings and arms the refresh before it creates or reuses the window; hiding the window drops
 * the refresh.
 */
#include "app/media/battery_window_controller.h"

#include "app/base/app_context.h"
#include "app/base/app_icon.h"
#include "app/media/battery_model.h"
#include "app/media/energy_model.h"
#include "platform/dispatch/scheduler.h"
#include "platform/screens/window_utilities.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQuickWindow>

namespace brevane {

namespace {

Q_LOGGING_CATEGORY(lcBattery, "com.brevane.app.battery")

constexpr qint64 kEnergyRows = 5;

} // namespace

BatteryWindowController::BatteryWindowController(
    AppContext &context, BatteryModel &battery, EnergyModel &energy)
    : m_context(context)
    , m_battery(battery)
    , m_energy(energy)
{ }

BatteryWindowController::~BatteryWindowController() = default;

void BatteryWindowController::show()
{
    m_battery.refreshDetail();
    m_energy.refresh(kEnergyRows);
    scheduleRefresh();
    if (!m_window && !createWindow()) {
        // Without a window there is no hide event to end the refresh, so it is dropped here. The
        // next show() tries to create the window again.
        m_refresh.reset();
        return;
    }
    if (m_context.screens)
        WindowUtilities::placeOnPointerScreen(*m_window, *m_context.screens);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void BatteryWindowController::scheduleRefresh()
{
    // Each run arms the next one after its reading, so the chain lasts until m_refresh is reset.
    // The energy sample is not repeated here; it is taken once per show().
    m_refresh = m_context.scheduler.schedule(kRefreshSeconds, [this] {
        m_battery.refreshDetail();
        scheduleRefresh();
    });
}

bool BatteryWindowController::createWindow()
{
    QQmlComponent component(&m_context.engine, QUrl(QStringLiteral("qrc:/Brevane/BatteryWindow.qml")));
    QObject *object = component.createWithInitialProperties({
        {QStringLiteral("battery"), QVariant::fromValue(&m_battery)},
        {QStringLiteral("energy"), QVariant::fromValue(&m_energy)},
    });
    // The cast gives null both when loading failed and when the root object is not a window; in
    // the second case the object still has to be deleted.
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qCWarning(lcBattery) << "Brevane battery: the battery window would not load:"
                             << component.errorString();
        delete object;
        return false;
    }
    m_window.reset(window);
    window->setIcon(AppIcon::icon());
    // Closing hides the window; it is kept for the next show().
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            m_refresh.reset();
    });
    return true;
}

} // namespace brevane

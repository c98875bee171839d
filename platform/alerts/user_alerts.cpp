#include "platform/alerts/user_alerts.h"

#include "platform/alerts/user_alerts_dbus.h"

#include <QMutex>
#include <QMutexLocker>

namespace brevane {
namespace {

QMutex g_mutex;
std::shared_ptr<UserAlerts> g_alerts;

} // namespace

UserAlerts &userAlerts()
{
    QMutexLocker lock(&g_mutex);
    if (!g_alerts)
        g_alerts = std::make_shared<DBusUserAlerts>();
    return *g_alerts;
}

void setUserAlerts(std::shared_ptr<UserAlerts> alerts)
{
    QMutexLocker lock(&g_mutex);
    g_alerts = std::move(alerts);
}

} // namespace brevane

#include "platform/alerts/user_alerts.h"

#include "platform/alerts/user_alerts_dbus.h"
#include "platform/logging/logging.h"

#include <QMutex>
#include <QMutexLocker>

namespace brevane {
namespace {

QMutex g_mutex;
std::shared_ptr<UserAlerts> g_alerts;

} // namespace

void LoggedUserAlerts::showWarning(const QString &message, const QString &informative)
{
    qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane alert: %1 (%2)").arg(message, informative);
}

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

/*
 * Logs warnings as text, or passes one to a weakly held alerts object, falling back to the log
 * once that object is gone.
 */
#include "platform/alerts/user_alerts.h"

#include "platform/logging/logging.h"

namespace brevane {

void LoggedUserAlerts::showWarning(const QString &message, const QString &informative)
{
    qCWarning(lcPlatform).noquote() << QStringLiteral("Brevane alert: %1 (%2)").arg(message, informative);
}

void showWarning(const std::weak_ptr<UserAlerts> &alerts, const QString &message, const QString &informative)
{
    // The locked pointer keeps the object alive until its showWarning() returns.
    if (const std::shared_ptr<UserAlerts> shown = alerts.lock())
        shown->showWarning(message, informative);
    else
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Brevane alert, not shown: %1 (%2)").arg(message, informative);
}

} // namespace brevane

#pragma once

#include "platform/alerts/user_alerts.h"

#include <QList>
#include <QString>

#include <ostream>

namespace brevane {

// Keeps every warning instead of showing it. Tests hold it in a shared
// pointer, as the application context holds its alerts, and lend it weakly.
class RecordingAlerts : public UserAlerts
{
public:
    struct Alert
    {
        QString message;
        QString informative;
        bool operator==(const Alert &) const = default;
        // Readable failure messages in tests.
        friend void PrintTo(const Alert &alert, std::ostream *out)
        {
            *out << '{' << alert.message.toStdString() << " | " << alert.informative.toStdString() << '}';
        }
    };

    void showWarning(const QString &message, const QString &informative) override;

    [[nodiscard]] const QList<Alert> &alerts() const { return m_alerts; }
    void clear() { m_alerts.clear(); }

private:
    QList<Alert> m_alerts;
};

} // namespace brevane

#pragma once

#include "platform/alerts/user_alerts.h"

#include <QList>
#include <QString>

#include <memory>
#include <ostream>

namespace brevane {

// Keeps every warning instead of showing it. install() makes a new one the
// process-wide instance until the returned guard goes.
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

    // Installs a fresh recorder for the lifetime of the returned guard.
    class Installed
    {
    public:
        Installed();
        ~Installed();
        Installed(const Installed &) = delete;
        Installed &operator=(const Installed &) = delete;
        RecordingAlerts *operator->() const { return m_alerts.get(); }
        RecordingAlerts &operator*() const { return *m_alerts; }

    private:
        std::shared_ptr<RecordingAlerts> m_alerts;
    };

private:
    QList<Alert> m_alerts;
};

} // namespace brevane

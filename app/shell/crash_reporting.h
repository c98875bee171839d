#pragma once

#include <QMetaObject>
#include <QString>

#include <optional>

namespace brevane {

class CrashReporter;
class SettingsModel;

// Crash reports are kept only when the person opted in and the build names an "https://" endpoint
// for them. Switching the setting takes effect at once: on starts the reporter, off closes it.
// Main thread.
class CrashReporting
{
public:
    // The endpoint this build was made with (empty unless configured).
    [[nodiscard]] static QString buildEndpoint();
    // ~/.local/share/Brevane/crashes.
    [[nodiscard]] static QString reportFolder();

    CrashReporting(SettingsModel &settings, CrashReporter &reporter, QString endpoint);
    ~CrashReporting();
    Q_DISABLE_COPY_MOVE(CrashReporting)

    // Follows the setting from now on; its current value is handled on the next turn of the main
    // queue, so one who opted in earlier gets the reporter at every launch.
    void observeCrashReportOptIn();
    void crashReportOptInChanged(bool on);

private:
    void startCrashReporting();

    SettingsModel &m_settings;
    CrashReporter &m_reporter;
    QString m_endpoint;
    std::optional<bool> m_last;
    QMetaObject::Connection m_connection;
    QObject *m_context = nullptr;
};

} // namespace brevane

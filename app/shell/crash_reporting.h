#pragma once

#include <QList>
#include <QMetaObject>
#include <QSslCertificate>
#include <QString>

#include <memory>
#include <optional>

namespace brevane {

class CrashReportUpload;
class CrashReporter;
class SettingsModel;

// Crash reports are kept only when the person opted in and the build names an "https://" endpoint
// for them, and the reports of earlier crashes are sent when the reporter starts (scrubbed; see
// CrashReportUpload). Switching the setting takes effect at once: on starts the reporter and
// sends what waits, off closes it and abandons a sending under way. Main thread.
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

    // Whether reports can go anywhere at all: the endpoint is an "https://" address.
    [[nodiscard]] bool canSend() const;
    // Reports being sent right now.
    [[nodiscard]] int uploadsInFlight() const;
    void setExtraCaCertificatesForTesting(QList<QSslCertificate> certificates);

private:
    void startCrashReporting();

    SettingsModel &m_settings;
    CrashReporter &m_reporter;
    QString m_endpoint;
    std::optional<bool> m_last;
    std::unique_ptr<CrashReportUpload> m_upload;
    QList<QSslCertificate> m_extraCaCertificates;
    QMetaObject::Connection m_connection;
    QObject *m_context = nullptr;
};

} // namespace brevane

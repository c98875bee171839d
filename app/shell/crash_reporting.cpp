/*
 * Turns the opt-in setting into a running or closed crash reporter, plus one uploader for reports
 * already on disk. Changes of the setting and its first value take the same queued path into
 * crashReportOptInChanged(), which drops repeats beforehand by comparing with m_last. The reporter
 * and the uploader use the same folder, so what one run leaves there a later start can send.
 */
#include "app/shell/crash_reporting.h"

#include "app/cards/settings_model.h"
#include "app/shell/crash_report_upload.h"
#include "platform/crash/crash_reporter.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"

#include <QObject>

#ifndef BREVANE_CRASH_REPORT_ENDPOINT
#define BREVANE_CRASH_REPORT_ENDPOINT ""
#endif

namespace brevane {

using namespace Qt::StringLiterals;

QString CrashReporting::buildEndpoint()
{
    return QString::fromUtf8(BREVANE_CRASH_REPORT_ENDPOINT);
}

QString CrashReporting::reportFolder()
{
    return Paths::applicationSupport() + u"/crashes"_s;
}

CrashReporting::CrashReporting(SettingsModel &settings, CrashReporter &reporter, QString endpoint)
    : m_settings(settings)
    , m_reporter(reporter)
    , m_endpoint(std::move(endpoint))
    , m_context(new QObject)
{ }

CrashReporting::~CrashReporting()
{
    // Takes the connection and any queued delivery with it; both hold this object's pointer.
    delete m_context;
}

int CrashReporting::uploadsInFlight() const
{
    return m_upload ? m_upload->inFlight() : 0;
}

void CrashReporting::setExtraCaCertificatesForTesting(QList<QSslCertificate> certificates)
{
    m_extraCaCertificates = std::move(certificates);
}

void CrashReporting::observeCrashReportOptIn()
{
    if (m_connection)
        return;
    // Reads the setting when it runs, not when it was queued: switching on and off again within
    // one turn delivers just the final value. m_last starts empty, so the first value passes, even
    // if it is off.
    const auto deliver = [this] {
        const bool on = m_settings.sendCrashReports();
        // Equal values in a row are one value.
        if (m_last == on)
            return;
        m_last = on;
        crashReportOptInChanged(on);
    };
    m_connection = QObject::connect(
        &m_settings, &SettingsModel::sendCrashReportsChanged, m_context, deliver, Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_context, deliver, Qt::QueuedConnection);
}

void CrashReporting::crashReportOptInChanged(bool on)
{
    if (on) {
        startCrashReporting();
        return;
    }
    // Done before the running check, so an upload is abandoned whatever state the reporter is in.
    m_upload.reset();
    if (!m_reporter.isRunning())
        return;
    m_reporter.close();
    qCInfo(lcShell).noquote() << u"Brevane: crash reporting turned off; reporter closed"_s;
}

bool CrashReporting::canSend() const
{
    return m_endpoint.startsWith(u"https://"_s);
}

void CrashReporting::startCrashReporting()
{
    // A reporter already running also keeps its uploader; replacing that would abandon its
    // requests.
    if (m_reporter.isRunning())
        return;
    if (!canSend()) {
        qCInfo(lcShell).noquote()
            << u"Brevane: no https:// crash-report endpoint configured; crash reporting "
               u"inactive"_s;
        return;
    }
    m_reporter.start({m_endpoint, reportFolder()});
    qCInfo(lcShell).noquote()
        << u"Brevane: crash reporting active (opt-in, crashes only, no breadcrumbs, no PII)"_s;
    // The certificates are copied here, so setting them later affects only the next start.
    m_upload = std::make_unique<CrashReportUpload>(
        m_endpoint, reportFolder(), CrashReportUpload::localIdentity(), m_extraCaCertificates);
    m_upload->sendPending();
}

} // namespace brevane

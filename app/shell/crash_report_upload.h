#pragma once

#include "core/shell/crash_report.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

class QNetworkAccessManager;

namespace brevane {

// Sends the reports earlier crashes left in the report folder to the crash-report endpoint, one
// POST of a scrubbed JSON event each (CrashReport::toEvent), and removes each report the endpoint
// took with a 2xx answer. A report that could not be sent stays for the next start; a file that is
// no report (or larger than any report) is removed. Only "https://" endpoints, and no redirects: the report
// goes to the named server or nowhere. Destroying it abandons what is in flight. Main thread; the requests
// run in the background of its event loop.
class CrashReportUpload : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTransferTimeoutMs = 30000;
    // The fatal-signal handler writes three short lines and at most 64 frames, a few hundred bytes
    // each (a long mangled name may reach a few KiB): a report over this is no report of ours, and
    // is removed without being read.
    static constexpr qint64 kMaxReportBytes = 256 * 1024;

    CrashReportUpload(QString endpoint, QString folder, CrashReport::Identity identity,
        QList<QSslCertificate> extraCaCertificates, QObject *parent = nullptr);
    ~CrashReportUpload() override;
    Q_DISABLE_COPY_MOVE(CrashReportUpload)

    // Whose traces are scrubbed from the reports: this process's home, user and host names.
    [[nodiscard]] static CrashReport::Identity localIdentity();

    void sendPending();
    [[nodiscard]] int inFlight() const { return m_inFlight; }

private:
    QString m_endpoint;
    QString m_folder;
    CrashReport::Identity m_identity;
    QList<QSslCertificate> m_extraCaCertificates;
    QNetworkAccessManager *m_manager = nullptr;
    int m_inFlight = 0;
};

} // namespace brevane

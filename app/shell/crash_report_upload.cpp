/*
 * Posts leftover crash files to the endpoint and lets each answer decide what becomes of its file.
 * sendPending() walks the folder once in name order, drops what cannot be a report, and starts a
 * request for each of the rest without waiting. The answers come later through the event loop,
 * where a 2xx deletes the file and anything else leaves it. The files themselves are the queue: no
 * other list of unsent reports is kept, so a file must stay on disk until its answer is in.
 */
#include "app/shell/crash_report_upload.h"

#include "platform/logging/logging.h"
#include "platform/paths/paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

namespace brevane {

using namespace Qt::StringLiterals;

CrashReportUpload::CrashReportUpload(QString endpoint, QString folder, CrashReport::Identity identity,
    QList<QSslCertificate> extraCaCertificates, QObject *parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_folder(std::move(folder))
    , m_identity(std::move(identity))
    , m_extraCaCertificates(std::move(extraCaCertificates))
    , m_manager(new QNetworkAccessManager(this))
{ }

CrashReportUpload::~CrashReportUpload() = default;

CrashReport::Identity CrashReportUpload::localIdentity()
{
    // Only the fallback, for an account without a passwd entry.
    QString user = qEnvironmentVariable("USER");
    // The account's own name, whatever the environment claims.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        user = QString::fromLocal8Bit(entry->pw_name);
    return {Paths::home(), user, QSysInfo::machineHostName()};
}

void CrashReportUpload::sendPending()
{
    const QUrl endpoint(m_endpoint, QUrl::StrictMode);
    // An address such as "https:/reports" has the right scheme but names no host, so the host is
    // checked as well.
    if (!endpoint.isValid() || endpoint.scheme() != u"https"_s || endpoint.host().isEmpty())
        return;
    const QDir folder(m_folder);
    // entryList() returns a finished list, so removing files inside the loop does not disturb the
    // walk.
    for (const QString &name : folder.entryList({u"crash-*.txt"_s}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Read only up to the bound: a file that grew (or lies about its size) stops there too.
        const QByteArray report =
            file.size() > kMaxReportBytes ? QByteArray() : file.read(kMaxReportBytes + 1);
        // The bound is 262144 bytes. The read asks for one more, so a file that grew after the
        // first size check shows up as 262145 bytes and is dropped, while one of exactly 262144
        // passes.
        if (file.size() > kMaxReportBytes || report.size() > kMaxReportBytes) {
            const qint64 size = file.size();
            file.close();
            QFile::remove(path);
            qCInfo(lcShell).noquote()
                << u"Brevane: crash report %1 is larger than any report (%2 bytes); removed unread"_s.arg(
                       name, QString::number(size));
            continue;
        }
        const std::optional<QJsonObject> event = CrashReport::toEvent(report, m_identity);
        file.close();
        if (!event) {
            // Cut short by the crash it describes, or not ours: it would never be sendable.
            QFile::remove(path);
            qCInfo(lcShell).noquote() << u"Brevane: crash report %1 unreadable; removed"_s.arg(name);
            continue;
        }
        QNetworkRequest request(endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        // A redirect is not followed: it finishes with its 3xx status, fails the 2xx test below,
        // and the report is kept.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(kTransferTimeoutMs);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Added to a copy of the default configuration, so other connections of the process do not
        // get these certificates.
        if (!m_extraCaCertificates.isEmpty())
            tls.addCaCertificates(m_extraCaCertificates);
        request.setSslConfiguration(tls);
        QNetworkReply *reply = m_manager->post(request, QJsonDocument(*event).toJson(QJsonDocument::Compact));
        ++m_inFlight;
        // With this object as context, the lambda does not run once the uploader is destroyed, and
        // the file stays. path and name are copied because the loop has moved on by then.
        connect(reply, &QNetworkReply::finished, this, [this, reply, path, name] {
            reply->deleteLater();
            --m_inFlight;
            // 0 when no HTTP answer came, as when the host cannot be reached; the log then gives
            // the network error instead of a status.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
                QFile::remove(path);
                qCInfo(lcShell).noquote() << u"Brevane: crash report %1 sent"_s.arg(name);
                return;
            }
            const QString why = status != 0 ? u"HTTP %1"_s.arg(status) : reply->errorString();
            qCInfo(lcShell).noquote()
                << u"Brevane: crash report %1 not sent (%2); kept for the next start"_s.arg(name, why);
        });
    }
}

} // namespace brevane

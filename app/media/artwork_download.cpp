#include "app/media/artwork_download.h"

#include "platform/dispatch/scheduler.h"
#include "platform/logging/logging.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>
#include <array>
#include <utility>

namespace brevane {

namespace {

// What the network thread may hold for us before it stops reading the socket,
// so a main thread that is slow to take the bytes does not let them pile up.
constexpr qint64 kArtworkReadBufferBytes = 256 * 1024;
constexpr std::array kArtworkRedirectStatuses {301, 302, 303, 307, 308};

} // namespace

ArtworkDownload::ArtworkDownload(
    Scheduler &scheduler, qint64 maxBytes, QList<QSslCertificate> extraCaCertificates)
    : m_scheduler(scheduler)
    , m_maxBytes(maxBytes)
    , m_extraCaCertificates(std::move(extraCaCertificates))
{ }

ArtworkDownload::~ArtworkDownload()
{
    cancel();
}

bool ArtworkDownload::handles(const QUrl &address)
{
    return address.isValid() && address.scheme() == QLatin1String("https") && !address.host().isEmpty();
}

void ArtworkDownload::start(const QUrl &address, Done done)
{
    cancel();
    if (!handles(address))
        return;
    // Made on the first https artwork, so a desktop whose players never name
    // one runs no network machinery at all.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    m_done = std::move(done);
    m_redirectsLeft = kMaxArtworkRedirects;
    // One deadline for the whole chain of redirects.
    m_deadline = m_scheduler.schedule(kArtworkTimeout, [this] {
        qCDebug(lcMedia, "Brevane now-playing: artwork transfer ran past its deadline");
        cancel();
    });
    request(address);
}

void ArtworkDownload::request(const QUrl &address)
{
    QNetworkRequest request(address);
    // Redirects are followed below, each by a request of its own, so that
    // every hop is checked and counted here.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!m_extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    m_body.clear();
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kArtworkReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ArtworkDownload::onData);
    connect(m_reply, &QNetworkReply::readyRead, this, &ArtworkDownload::onData);
    connect(m_reply, &QNetworkReply::finished, this, &ArtworkDownload::onFinished);
}

void ArtworkDownload::cancel()
{
    m_deadline.reset();
    m_done = nullptr;
    m_body.clear();
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        // Aborting finishes the reply at once: none of its signals may reach us any more.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ArtworkDownload::onData()
{
    const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > m_maxBytes) {
        qCDebug(lcMedia, "Brevane now-playing: artwork declared too big, not fetched");
        cancel();
        return;
    }
    // One byte past the cap is enough to know the body is too big.
    m_body += m_reply->read(m_maxBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBytes) {
        qCDebug(lcMedia, "Brevane now-playing: artwork too big, not fetched");
        cancel();
    }
}

void ArtworkDownload::onFinished()
{
    onData();
    if (!m_reply)
        return;
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    // A finished reply can still have queued signals; they are not ours any more.
    reply->disconnect(this);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant location = reply->header(QNetworkRequest::LocationHeader);
    if (std::ranges::find(kArtworkRedirectStatuses, status) != kArtworkRedirectStatuses.end()
        && location.isValid()) {
        const QUrl target = reply->url().resolved(location.toUrl());
        if (m_redirectsLeft > 0 && handles(target)) {
            --m_redirectsLeft;
            request(target);
            return;
        }
        qCDebug(lcMedia, "Brevane now-playing: artwork redirected too often or off https, not fetched");
        cancel();
        return;
    }
    m_deadline.reset();
    const Done done = std::exchange(m_done, nullptr);
    const QByteArray body = std::exchange(m_body, {});
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        qCDebug(
            lcMedia, "Brevane now-playing: artwork not fetched (%s)", qUtf8Printable(reply->errorString()));
        return;
    }
    done(body);
}

} // namespace brevane

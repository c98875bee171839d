#include "app/media/artwork_download.h"

#include "platform/dispatch/scheduler.h"
#include "platform/logging/logging.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace brevane {

namespace {

// What the network thread may hold for us before it stops reading the socket,
// so a main thread that is slow to take the bytes does not let them pile up.
constexpr qint64 kArtworkReadBufferBytes = 256 * 1024;
constexpr std::array kArtworkRedirectStatuses {301, 302, 303, 307, 308};

// Ranges that are not the public internet: this host, this network and the private ones, shared
// address space, link-local (where clouds answer with their metadata), documentation and
// benchmarking nets, multicast and the reserved rest.
constexpr std::array kNonPublicRanges {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8",
    "169.254.0.0/16", "172.16.0.0/12", "192.0.0.0/24", "192.0.2.0/24", "192.88.99.0/24", "192.168.0.0/16",
    "198.18.0.0/15", "198.51.100.0/24", "203.0.113.0/24", "224.0.0.0/4", "240.0.0.0/4", "::/128", "::1/128",
    "100::/64", "2001:db8::/32", "fc00::/7", "fe80::/10", "fec0::/10", "ff00::/8"};

// The IPv4 address an IPv6 address stands for: mapped (::ffff:a.b.c.d), NAT64 (64:ff9b::a.b.c.d)
// and 6to4 (2002:aabb:ccdd::), which all reach that IPv4 host in the end.
std::optional<QHostAddress> embeddedIpv4(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    bool mapped = false;
    if (const quint32 ipv4 = address.toIPv4Address(&mapped); mapped)
        return QHostAddress(ipv4);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    const auto ipv4At = [&](int at) {
        return QHostAddress(quint32(bytes[at]) << 24 | quint32(bytes[at + 1]) << 16
            | quint32(bytes[at + 2]) << 8 | quint32(bytes[at + 3]));
    };
    if (address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("64:ff9b::/96"))))
        return ipv4At(12);
    if (address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("2002::/16"))))
        return ipv4At(2);
    return std::nullopt;
}

} // namespace

bool ArtworkDownload::isPublic(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    if (const std::optional<QHostAddress> ipv4 = embeddedIpv4(address))
        return isPublic(*ipv4);
    for (const char *range : kNonPublicRanges) {
        if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(range))))
            return false;
    }
    return true;
}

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
    resolveAndRequest(address);
}

bool ArtworkDownload::reachable(const QHostAddress &address) const
{
    return isPublic(address) || (m_loopbackAllowed && address.isLoopback());
}

void ArtworkDownload::resolveAndRequest(const QUrl &address)
{
    m_current = address;
    const QString host = address.host(QUrl::EncodeUnicode);
    // An address given as a number is checked as it is (QHostInfo would look its name up instead).
    if (const QHostAddress literal(host); !literal.isNull()) {
        if (!reachable(literal)) {
            qCDebug(lcMedia, "Brevane now-playing: artwork host is not on the public internet, not fetched");
            cancel();
            return;
        }
        request(address, literal);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(
        host, this, [this, address](const QHostInfo &found) { onResolved(address, found); });
}

void ArtworkDownload::onResolved(const QUrl &address, const QHostInfo &host)
{
    if (host.lookupId() != m_lookupId)
        return;
    m_lookupId = -1;
    const QList<QHostAddress> found = host.addresses();
    const auto at = std::ranges::find_if(found, [this](const QHostAddress &a) { return reachable(a); });
    if (at == found.end()) {
        qCDebug(lcMedia, "Brevane now-playing: artwork host is not on the public internet, not fetched");
        cancel();
        return;
    }
    request(address, *at);
}

void ArtworkDownload::request(const QUrl &address, const QHostAddress &at)
{
    // The connection goes to the address checked above; the certificate is still checked against
    // the name, which TLS also sends, and the server hears the name it was asked for.
    QUrl connectTo = address;
    connectTo.setHost(
        at.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + at.toString() + u']' : at.toString());
    QNetworkRequest request(connectTo);
    const QString host = address.host(QUrl::EncodeUnicode);
    request.setPeerVerifyName(host);
    request.setRawHeader(
        "Host", (address.port() > 0 ? host + u':' + QString::number(address.port()) : host).toLatin1());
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
    if (m_lookupId != -1)
        QHostInfo::abortHostLookup(std::exchange(m_lookupId, -1));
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
        // Against the address as named, not the number it was reached at.
        const QUrl target = m_current.resolved(location.toUrl());
        if (m_redirectsLeft > 0 && handles(target)) {
            --m_redirectsLeft;
            resolveAndRequest(target);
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

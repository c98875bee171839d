#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <memory>

class QHostAddress;
class QHostInfo;
class QNetworkAccessManager;
class QNetworkReply;

namespace brevane {

class Scheduler;
class ScheduledWork;

// Fetches the bytes of one track's artwork from an https:// address that a
// media player named. The player is untrusted, so the transfer is held short:
// HTTPS only (redirects too, and only a few of them), a cap on the body,
// whether the server declares its length or not, and a deadline on the
// scheduler. Only hosts on the public internet are reached: each host (the
// first and every redirect's) is resolved here, a name that resolves to no
// public address (loopback, this network's private ranges, link-local, where
// a cloud's metadata service answers) is not fetched, and the connection goes
// to the public address that was checked, so the name cannot resolve to
// another one in between. One transfer at a time: starting another, or
// cancel(), drops the one before, whose bytes then never arrive.
//
// Owned by the now-playing model; main thread only. The transfer itself runs
// on Qt's network thread and only its bytes come to the main thread.
class ArtworkDownload : public QObject
{
    Q_OBJECT
public:
    // A transfer not finished by then is given up.
    static constexpr double kArtworkTimeout = 10;
    // More redirects than this and the artwork is not fetched.
    static constexpr int kMaxArtworkRedirects = 3;

    using Done = std::function<void(const QByteArray &body)>;

    // `scheduler` runs the deadline and must outlive this object; a body
    // bigger than `maxBytes` is dropped.
    ArtworkDownload(Scheduler &scheduler, qint64 maxBytes, QList<QSslCertificate> extraCaCertificates = {});
    ~ArtworkDownload() override;
    Q_DISABLE_COPY_MOVE(ArtworkDownload)

    // Whether `address` is one this fetches from (an https:// address with a host).
    [[nodiscard]] static bool handles(const QUrl &address);

    // Whether a host at `address` is on the public internet (an IPv4 address
    // mapped into IPv6 counts as that IPv4 address).
    [[nodiscard]] static bool isPublic(const QHostAddress &address);

    // Lets hosts on loopback be reached too (a test's own server); takes effect
    // at the next start().
    void allowLoopbackForTesting() { m_loopbackAllowed = true; }

    // Starts fetching `address`, dropping any transfer before it. `done` runs
    // on the main thread with the whole body of a successful (2xx) answer; it
    // never runs when the transfer fails, is too big, runs past the deadline,
    // is cancelled, or `address` is not one this handles.
    void start(const QUrl &address, Done done);
    void cancel();
    [[nodiscard]] bool isBusy() const { return m_reply != nullptr || m_lookupId != -1; }

private:
    // Resolves the host of `address`, then requests it from a public address of that host.
    void resolveAndRequest(const QUrl &address);
    void onResolved(const QUrl &address, const QHostInfo &host);
    [[nodiscard]] bool reachable(const QHostAddress &address) const;
    void request(const QUrl &address, const QHostAddress &at);
    void onData();
    void onFinished();

    Scheduler &m_scheduler;
    const qint64 m_maxBytes;
    const QList<QSslCertificate> m_extraCaCertificates;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_body;
    Done m_done;
    int m_redirectsLeft = 0;
    // The address being fetched, as named (the request itself goes to a number).
    QUrl m_current;
    // The name lookup running for this transfer; -1 when none.
    int m_lookupId = -1;
    bool m_loopbackAllowed = false;
    std::unique_ptr<ScheduledWork> m_deadline;
};

} // namespace brevane

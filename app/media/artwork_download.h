#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace brevane {

class Scheduler;
class ScheduledWork;

// Fetches the bytes of one track's artwork from an https:// address that a
// media player named. The player is untrusted, so the transfer is held short:
// HTTPS only (redirects too, and only a few of them), a cap on the body,
// whether the server declares its length or not, and a deadline on the
// scheduler. One transfer at a time: starting another, or cancel(), drops the
// one before, whose bytes then never arrive.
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

    // Starts fetching `address`, dropping any transfer before it. `done` runs
    // on the main thread with the whole body of a successful (2xx) answer; it
    // never runs when the transfer fails, is too big, runs past the deadline,
    // is cancelled, or `address` is not one this handles.
    void start(const QUrl &address, Done done);
    void cancel();
    [[nodiscard]] bool isBusy() const { return m_reply != nullptr; }

private:
    void request(const QUrl &address);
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
    std::unique_ptr<ScheduledWork> m_deadline;
};

} // namespace brevane

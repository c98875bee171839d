#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QtGlobal>

class QSslSocket;

namespace brevane {

// A phone on the network as KDE Connect's Android app meets the desktop's daemon (network protocol
// 7): it announces itself by a UDP identity to the daemon's port, takes the TCP connection the daemon
// opens back, reads the daemon's identity in clear and then speaks TLS as the client with a
// self-signed certificate whose common name is its device id. It holds its own SMS threads and
// notifications and answers the daemon as a phone does: a conversation asked for comes back as that
// thread's texts, a text sent through it comes back as a sent text in its thread (what the phone's
// own message store shows), and the notifications it shows go again, marked silent, when the daemon
// asks for them (at every connection). Every packet the daemon sends it is kept for the test. Main
// thread.
//
// The daemon ignores identities from loopback addresses: the phone speaks from address(), which
// addToLoopback() gives the loopback device in a network namespace of the test's own.
class NetworkPhone final : public QObject
{
    Q_OBJECT

public:
    static constexpr char kDeviceID[] = "brevane_test_phone";
    static constexpr char kName[] = "Test Phone";
    // The port the daemon takes identities on.
    static constexpr quint16 kDaemonPort = 1716;

    struct Text
    {
        QString body = {};
        QString address = {};
        // Who the phone's contacts say it is: the title of the messaging app's notification.
        QString sender = {};
        qint64 threadID = 0;
        // 1: received, 2: sent.
        int type = 1;
        // ms since the epoch; 0: now.
        qint64 date = 0;
    };

    // 10.77.0.2.
    [[nodiscard]] static QHostAddress address();
    // Brings the loopback device up and gives it address() too: needs CAP_NET_ADMIN, in a network
    // namespace of the test's own. Empty, or why not.
    [[nodiscard]] static QString addToLoopback();

    explicit NetworkPhone(QObject *parent = nullptr);
    ~NetworkPhone() override;
    Q_DISABLE_COPY_MOVE(NetworkPhone)

    // Makes the phone's key and certificate and listens on address() at a port of KDE Connect's
    // range (the daemon connects to no other). Empty, or why not.
    [[nodiscard]] QString start();
    // Sends the identity datagram; a phone repeats it until the daemon connects.
    void announce();
    // True while the TLS link with the daemon is up.
    [[nodiscard]] bool linked() const;
    // Asks the daemon to pair (the daemon's person then accepts it).
    void requestPairing();
    // Drops the link, as a phone leaving the network.
    void dropLink();

    // A text arrives on the phone: into its thread, then to the daemon as the phone's SMS plugin
    // sends it, with the messaging app's notification for it as Android posts one per thread (a
    // received text only).
    void receiveText(Text text);
    // An app's notification is posted, or updated when `id` is posted again.
    void postNotification(
        const QString &id, const QString &appName, const QString &title, const QString &text);
    void cancelNotification(const QString &id);

    // The bodies of every packet of that type the daemon sent, oldest first.
    [[nodiscard]] QList<QJsonObject> received(const QString &type) const;
    // Every packet type the daemon sent, in order: for a failure message.
    [[nodiscard]] QString receivedTypes() const;
    // The daemon's identity, once it connected.
    [[nodiscard]] QJsonObject daemonIdentity() const { return m_daemonIdentity; }
    // What went wrong on the link (TLS errors, a packet that did not parse), for a failure message.
    [[nodiscard]] QString trouble() const { return m_trouble; }

private:
    class Listener;

    void takeConnection(qintptr descriptor);
    void readLines();
    void handle(const QJsonObject &packet);
    void send(const QString &type, const QJsonObject &body);
    void sendTexts(const QList<Text> &texts);
    [[nodiscard]] QJsonObject identity() const;
    [[nodiscard]] QJsonObject notificationBody(const QString &id) const;
    [[nodiscard]] qint64 threadFor(const QString &address) const;

    Listener *m_listener = nullptr;
    QPointer<QSslSocket> m_socket;
    bool m_encrypted = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QJsonObject m_daemonIdentity;
    QList<std::pair<QString, QJsonObject>> m_received;
    QMap<qint64, QList<Text>> m_threads;
    QMap<QString, QJsonObject> m_notifications;
    qint64 m_nextMessageID = 1;
    QString m_trouble;
};

} // namespace brevane

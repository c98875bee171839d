/*
 * Plays a phone towards a KDE Connect daemon over real sockets. start() makes the credentials and
 * listens, announce() sends a datagram that carries the listening port, and the daemon's
 * connection then arrives through the Listener in takeConnection(). From there socket signals
 * drive it: readLines() cuts the stream into JSON lines, starts TLS after the daemon's identity
 * and passes other packets to handle(), which records them and answers from the stored threads and
 * notifications. Packets on the link leave through send(), which drops them unless linked().
 * Trouble on the link is collected as text instead of being raised, so a test has to look at it.
 */
#include "tests/fakes/network_phone.h"

#include "tests/fakes/test_child.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// The one source for the loopback alias, the listening socket and both ends of the announcement,
// which have to agree.
constexpr char kPhoneAddress[] = "10.77.0.2";
// The daemon connects back only to a port of its own range.
constexpr quint16 kFirstPort = 1716;
// Inclusive: start() has 49 ports to try.
constexpr quint16 kLastPort = 1764;
const QString kIdentity = u"kdeconnect.identity"_s;
const QString kMessagingApp = u"com.google.android.apps.messaging"_s;

QString errnoText(const char *what)
{
    return u"%1: %2"_s.arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The key and its self-signed certificate as KDE Connect's apps make theirs: RSA 2048, the device id
// as the common name, "KDE" and "Kde connect" as organisation and unit.
bool makeCredentials(const QByteArray &deviceID, QSslCertificate &certificate, QSslKey &key)
{
    // The smart pointers free both objects on each early return.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_RSA_gen(2048), &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), &X509_free);
    if (!pkey || !x509)
        return false;
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(x509.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 10);
    constexpr long kYear = 365L * 24 * 3600;
    // Offsets in seconds from now. Beginning a year back keeps the certificate valid for a peer
    // whose clock runs behind.
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -kYear);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 10 * kYear);
    X509_set_pubkey(x509.get(), pkey.get());
    // Points into the certificate, which keeps ownership: entries added through it change the
    // certificate, and it must not be freed.
    X509_NAME *name = X509_get_subject_name(x509.get());
    const auto add = [name](const char *field, const QByteArray &value) {
        // Position -1 with set 0 appends, so the entries stand in the order of the calls: O, OU,
        // CN.
        return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                   reinterpret_cast<const unsigned char *>(value.constData()), int(value.size()), -1, 0)
            == 1;
    };
    if (!add("O", "KDE") || !add("OU", "Kde connect") || !add("CN", deviceID))
        return false;
    // An issuer equal to the subject makes it self-signed. Signing comes last, because the
    // signature covers the fields set before it.
    X509_set_issuer_name(x509.get(), name);
    if (X509_sign(x509.get(), pkey.get(), EVP_sha256()) == 0)
        return false;
    // Carries an OpenSSL object over to Qt as PEM text in memory. `data` points into the BIO, so
    // the bytes are copied before the BIO is freed. A failure gives an empty array, from which Qt
    // builds a null certificate or key, and the final check catches that.
    const auto pem = [](const std::function<int(BIO *)> &write) {
        const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        if (!bio || write(bio.get()) != 1)
            return QByteArray();
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, qsizetype(size));
    };
    certificate = QSslCertificate(pem([&](BIO *bio) { return PEM_write_bio_X509(bio, x509.get()); }));
    key = QSslKey(pem([&](BIO *bio) {
        // No cipher and no passphrase: the key is written unencrypted, so QSslKey can read it as
        // it is.
        return PEM_write_bio_PrivateKey(bio, pkey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    }),
        QSsl::Rsa);
    return !certificate.isNull() && !key.isNull();
}

QJsonArray strings(std::initializer_list<const char *> values)
{
    QJsonArray array;
    for (const char *value : values)
        array.append(QLatin1String(value));
    return array;
}

} // namespace

// Hands the bare descriptor to the phone, which needs to wrap it in a QSslSocket; QTcpServer by
// itself would make a plain QTcpSocket of it. As a child of the phone it is deleted with it.
class NetworkPhone::Listener final : public QTcpServer
{
public:
    explicit Listener(NetworkPhone &phone)
        : QTcpServer(&phone)
        , m_phone(phone)
    { }

protected:
    void incomingConnection(qintptr descriptor) override { m_phone.takeConnection(descriptor); }

private:
    NetworkPhone &m_phone;
};

QHostAddress NetworkPhone::address()
{
    return QHostAddress(QLatin1String(kPhoneAddress));
}

QString NetworkPhone::addToLoopback()
{
    // Brings the device up before a second address is put on it; a failure there is returned as it
    // is.
    if (QString why = bringLoopbackUp(); !why.isEmpty())
        return why;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errnoText("socket");
    // Callers build the message as the argument, before close() runs, so errno is still that of
    // the failed ioctl.
    const auto done = [fd](QString result) {
        ::close(fd);
        return result;
    };
    // A second address of the loopback device, as the label lo:1 holds it.
    ifreq alias {};
    // The structure starts zeroed and one byte less than its size is copied, so the name stays
    // terminated.
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto *in = reinterpret_cast<sockaddr_in *>(&alias.ifr_addr);
    in->sin_family = AF_INET;
    ::inet_pton(AF_INET, kPhoneAddress, &in->sin_addr);
    if (::ioctl(fd, SIOCSIFADDR, &alias) != 0)
        return done(errnoText("adding the phone's address"));
    ::inet_pton(AF_INET, "255.255.255.255", &in->sin_addr);
    if (::ioctl(fd, SIOCSIFNETMASK, &alias) != 0)
        return done(errnoText("setting the phone's netmask"));
    return done({});
}

NetworkPhone::NetworkPhone(QObject *parent)
    : QObject(parent)
    , m_listener(new Listener(*this))
{ }

// Aborting here runs the disconnected handler while the members it touches still exist.
NetworkPhone::~NetworkPhone()
{
    if (m_socket)
        m_socket->abort();
}

QString NetworkPhone::start()
{
    if (!makeCredentials(kDeviceID, m_certificate, m_key))
        return u"no key and certificate for the phone"_s;
    // A port already taken makes listen() fail and the next one is tried; the error reported at
    // the end is that of the last port. The port that worked reaches the daemon through
    // identity().
    for (quint16 port = kFirstPort; port <= kLastPort; ++port) {
        if (m_listener->listen(address(), port))
            return {};
    }
    return u"no port of KDE Connect's range free on %1: %2"_s.arg(
        address().toString(), m_listener->errorString());
}

// The daemon connects back to tcpPort, so start() must have succeeded: a server that is not
// listening reports 0. Of the incoming types, handle() acts on the requests, while a notification
// reply is only recorded for the test.
QJsonObject NetworkPhone::identity() const
{
    return QJsonObject {
        {u"deviceId"_s, QLatin1String(kDeviceID)},
        {u"deviceName"_s, QLatin1String(kName)},
        {u"deviceType"_s, u"phone"_s},
        {u"protocolVersion"_s, 7},
        {u"incomingCapabilities"_s,
            strings({"kdeconnect.sms.request", "kdeconnect.sms.request_conversations",
                "kdeconnect.sms.request_conversation", "kdeconnect.notification.request",
                "kdeconnect.notification.reply"})},
        {u"outgoingCapabilities"_s, strings({"kdeconnect.sms.messages", "kdeconnect.notification"})},
        {u"tcpPort"_s, int(m_listener->serverPort())},
    };
}

void NetworkPhone::announce()
{
    QUdpSocket udp;
    // Binding fixes the sender's address, which the daemon looks at; port 0 lets the system pick a
    // free one.
    if (!udp.bind(address(), 0)) {
        m_trouble += u"announcing: "_s + udp.errorString() + u'\n';
        return;
    }
    const QJsonObject packet {
        {u"id"_s, QDateTime::currentMSecsSinceEpoch()}, {u"type"_s, kIdentity}, {u"body"_s, identity()}};
    udp.writeDatagram(QJsonDocument(packet).toJson(QJsonDocument::Compact) + '\n', address(), kDaemonPort);
}

bool NetworkPhone::linked() const
{
    // The flag is needed beside the socket's state, which is already ConnectedState while
    // identities and the handshake are still under way.
    return m_socket && m_encrypted && m_socket->state() == QAbstractSocket::ConnectedState;
}

void NetworkPhone::takeConnection(qintptr descriptor)
{
    // The daemon's newest link is the one it uses.
    if (m_socket)
        m_socket->abort();
    // The link's state starts afresh with each connection; the recorded packets, threads and
    // notifications carry over.
    m_encrypted = false;
    m_daemonIdentity = {};
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        m_trouble += u"taking the daemon's connection: "_s + socket->errorString() + u'\n';
        delete socket;
        return;
    }
    m_socket = socket;
    QSslConfiguration tls = socket->sslConfiguration();
    tls.setLocalCertificate(m_certificate);
    tls.setPrivateKey(m_key);
    // The daemon's certificate is self-signed; a phone pins it at pairing, which is not under test.
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    // Has to be in place before readLines() starts the handshake, which uses this certificate and
    // key.
    socket->setSslConfiguration(tls);
    connect(socket, &QSslSocket::readyRead, this, [this] { readLines(); });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        if (socket == m_socket)
            m_encrypted = true;
    });
    connect(socket, &QSslSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
        // Errors are noted and then ignored, so trouble() can hold TLS lines from a link that
        // works, as a self-signed certificate causes them.
        for (const QSslError &error : errors)
            m_trouble += u"TLS: "_s + error.errorString() + u'\n';
        socket->ignoreSslErrors();
    });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        // A replaced socket may still signal; without the comparison its end would mark the new
        // link as down.
        if (socket == m_socket)
            m_encrypted = false;
        // Deleted later because the socket is still emitting this signal; m_socket, a QPointer,
        // turns null by itself.
        socket->deleteLater();
    });
}

void NetworkPhone::readLines()
{
    // A line that has come only in part stays in the buffer until the next readyRead completes it.
    while (m_socket && m_socket->canReadLine()) {
        const QByteArray line = m_socket->readLine().trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError error {};
        const QJsonObject packet = QJsonDocument::fromJson(line, &error).object();
        if (error.error != QJsonParseError::NoError) {
            // Only the first 200 bytes are kept, so a failure message stays readable; the loop
            // goes on with the next line.
            m_trouble += u"a packet that is not JSON: "_s + QString::fromUtf8(line.left(200)) + u'\n';
            continue;
        }
        // The daemon's identity comes in clear; TLS starts right after it, the phone as client.
        if (!m_socket->isEncrypted() && packet.value(u"type"_s).toString() == kIdentity) {
            // This identity is kept apart and does not show up in received(). One that came after
            // encryption would be recorded like any other packet.
            m_daemonIdentity = packet.value(u"body"_s).toObject();
            m_socket->startClientEncryption();
            continue;
        }
        handle(packet);
    }
}

void NetworkPhone::handle(const QJsonObject &packet)
{
    const QString type = packet.value(u"type"_s).toString();
    const QJsonObject body = packet.value(u"body"_s).toObject();
    // Recorded before the type is looked at, so packets the phone has no answer for can be checked
    // as well.
    m_received.append({type, body});
    if (type == u"kdeconnect.sms.request") {
        // The phone sends it; its message store then holds it as sent in the thread of that address.
        const QString to =
            body.value(u"addresses"_s).toArray().first().toObject().value(u"address"_s).toString();
        // Only the first address counts. The text goes to the thread already holding that address,
        // or to a new one, and is echoed with type 2, which marks it as sent.
        const Text sent {.body = body.value(u"messageBody"_s).toString(),
            .address = to,
            .threadID = threadFor(to),
            .type = 2,
            .date = QDateTime::currentMSecsSinceEpoch()};
        m_threads[sent.threadID].append(sent);
        sendTexts({sent});
    } else if (type == u"kdeconnect.sms.request_conversation") {
        // An unknown thread gives an empty list without being created, and the daemon gets an
        // empty message list.
        const QList<Text> thread = m_threads.value(body.value(u"threadID"_s).toInteger());
        const qsizetype wanted = body.value(u"numberToRequest"_s).toInteger(thread.size());
        // The last `wanted` texts: of 5 with 2 wanted, mid(3) gives the final two; with 8 wanted
        // the start is held at 0 and all 5 go. Without a number the whole thread goes.
        sendTexts(thread.mid(std::max<qsizetype>(0, thread.size() - wanted)));
    } else if (type == u"kdeconnect.sms.request_conversations") {
        QList<Text> newest;
        // constLast() needs a list with something in it. That holds because a thread comes into
        // being only with the text appended to it. The newest is the last one to arrive, whatever
        // its date.
        for (const QList<Text> &thread : std::as_const(m_threads))
            newest.append(thread.constLast());
        sendTexts(newest);
    } else if (type == u"kdeconnect.notification.request") {
        if (body.value(u"request"_s).toBool()) {
            // What the phone shows already goes again, marked silent as Android marks what was there
            // before.
            for (auto it = m_notifications.cbegin(); it != m_notifications.cend(); ++it) {
                // A copy is marked, so the stored notification keeps its own silent flag.
                QJsonObject again = it.value();
                again.insert(u"silent"_s, true);
                send(u"kdeconnect.notification"_s, again);
            }
        } else if (body.contains(u"cancel"_s)) {
            // The daemon dismissed it: it is no longer sent again on request. An unknown id
            // changes nothing.
            m_notifications.remove(body.value(u"cancel"_s).toString());
        }
    }
}

// A packet without a link is dropped, not queued. Texts and notifications are stored before they
// are sent, so the daemon can still ask for them after it connects.
void NetworkPhone::send(const QString &type, const QJsonObject &body)
{
    if (!linked()) {
        m_trouble += u"not linked: "_s + type + u" not sent\n"_s;
        return;
    }
    const QJsonObject packet {
        {u"id"_s, QDateTime::currentMSecsSinceEpoch()}, {u"type"_s, type}, {u"body"_s, body}};
    // The newline ends the packet. Compact JSON holds none of its own, as line breaks inside
    // strings are escaped.
    m_socket->write(QJsonDocument(packet).toJson(QJsonDocument::Compact) + '\n');
}

void NetworkPhone::sendTexts(const QList<Text> &texts)
{
    QJsonArray messages;
    // Sent texts go out as read, received ones as unread. The sender's name is left out: it
    // appears only in a notification's title.
    for (const Text &text : texts) {
        messages.append(QJsonObject {
            {u"event"_s, 1},
            {u"body"_s, text.body},
            {u"addresses"_s, QJsonArray {QJsonObject {{u"address"_s, text.address}}}},
            {u"date"_s, text.date},
            {u"type"_s, text.type},
            {u"read"_s, text.type == 2 ? 1 : 0},
            {u"thread_id"_s, text.threadID},
            {u"_id"_s, m_nextMessageID++},
            {u"sub_id"_s, 1},
        });
    }
    send(u"kdeconnect.sms.messages"_s, QJsonObject {{u"messages"_s, messages}, {u"version"_s, 2}});
}

void NetworkPhone::requestPairing()
{
    send(u"kdeconnect.pair"_s, QJsonObject {{u"pair"_s, true}});
}

void NetworkPhone::dropLink()
{
    if (m_socket)
        m_socket->disconnectFromHost();
    // disconnectFromHost() may finish later, after pending data is written; clearing the flag
    // makes linked() false at once.
    m_encrypted = false;
}

// The caller picks the thread: threadFor() is not asked, so the default id 0 is a thread like the
// others.
void NetworkPhone::receiveText(Text text)
{
    if (text.date == 0)
        text.date = QDateTime::currentMSecsSinceEpoch();
    m_threads[text.threadID].append(text);
    sendTexts({text});
    if (text.type == 1) {
        // The id depends on the thread alone: thread 3 gives
        // "0|com.google.android.apps.messaging|3|null|10001". A second text in that thread
        // therefore replaces the first one's notification.
        postNotification(u"0|%1|%2|null|10001"_s.arg(kMessagingApp).arg(text.threadID), u"Messages"_s,
            text.sender.isEmpty() ? text.address : text.sender, text.body);
    }
}

void NetworkPhone::postNotification(
    const QString &id, const QString &appName, const QString &title, const QString &text)
{
    const QJsonObject body {
        {u"id"_s, id},
        {u"appName"_s, appName},
        {u"title"_s, title},
        {u"text"_s, text},
        {u"ticker"_s, title + u": "_s + text},
        {u"isClearable"_s, true},
        {u"time"_s, QString::number(QDateTime::currentMSecsSinceEpoch())},
        {u"silent"_s, false},
    };
    // An entry with the same id is replaced, so a later request from the daemon brings only the
    // latest version.
    m_notifications.insert(id, body);
    send(u"kdeconnect.notification"_s, body);
}

void NetworkPhone::cancelNotification(const QString &id)
{
    m_notifications.remove(id);
    // A cancellation carries just the id and goes out even if no such notification was stored.
    send(u"kdeconnect.notification"_s, QJsonObject {{u"id"_s, id}, {u"isCancel"_s, true}});
}

QList<QJsonObject> NetworkPhone::received(const QString &type) const
{
    QList<QJsonObject> bodies;
    // Covers all connections since the phone was made, not only the current link.
    for (const auto &[packetType, body] : m_received) {
        if (packetType == type)
            bodies.append(body);
    }
    return bodies;
}

QString NetworkPhone::receivedTypes() const
{
    QStringList types;
    // A type appears once for each packet, so repeats and their order stay visible.
    for (const auto &packet : m_received)
        types.append(packet.first);
    return types.join(u", "_s);
}

// Looks for a stored text with exactly this address. It creates no thread: the caller does, by
// appending under the returned id.
qint64 NetworkPhone::threadFor(const QString &address) const
{
    for (auto it = m_threads.cbegin(); it != m_threads.cend(); ++it) {
        for (const Text &text : it.value()) {
            if (text.address == address)
                return it.key();
        }
    }
    // QMap keeps its keys sorted, so lastKey() is the highest: with threads 1 and 4 the new one is
    // 5. The first thread is 1.
    return m_threads.isEmpty() ? 1 : m_threads.lastKey() + 1;
}

} // namespace brevane

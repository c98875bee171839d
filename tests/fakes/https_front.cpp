/*
 * Ends TLS for each client and copies the decrypted bytes to a new plain connection to the stub,
 * and the stub's bytes back. When the stub closes its side, the client is closed too, and deleting
 * the client takes the upstream socket, its child, along. Errors the TLS server reports add to the
 * count of failed handshakes.
 */
#include "tests/fakes/https_front.h"

#include "tests/fakes/http_stub.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>

namespace brevane {

namespace {

QByteArray pemFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

HttpsFront::HttpsFront(HttpStub &stub, const QString &certificatePemPath, const QString &keyPemPath)
    : m_stub(stub)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(pemFile(certificatePemPath)));
    // The key file has to hold an elliptic curve key; another kind gives a null key.
    tls.setPrivateKey(QSslKey(pemFile(keyPemPath), QSsl::Ec));
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] { accept(); });
    connect(&m_server, &QSslServer::errorOccurred, this, [this] { ++m_failedHandshakes; });
    m_server.listen(QHostAddress::LocalHost);
}

QString HttpsFront::host() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_server.serverPort());
}

QString HttpsFront::url(const QString &path) const
{
    return QStringLiteral("https://") + host() + path;
}

void HttpsFront::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *upstream = new QTcpSocket(client);
        connect(client, &QTcpSocket::readyRead, upstream,
            [client, upstream] { upstream->write(client->readAll()); });
        connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // Connecting comes before the write: a connecting socket buffers data, an unconnected one
        // refuses it. Bytes that arrived before the signals were connected raise no readyRead of
        // their own any more, so they are passed on by hand.
        upstream->connectToHost(QHostAddress::LocalHost, m_stub.port());
        if (client->bytesAvailable())
            upstream->write(client->readAll());
    }
}

} // namespace brevane

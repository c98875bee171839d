#pragma once

#include <QObject>
#include <QSslServer>
#include <QString>

namespace brevane {

class HttpStub;

// HTTPS in front of an HttpStub, for tests of clients that speak only TLS:
// it listens on 127.0.0.1 with the certificate and key read from the given
// PEM files (one the test's own authority signed), and passes each
// connection on to the stub as it is. Main thread, like the stub.
class HttpsFront : public QObject
{
public:
    HttpsFront(HttpStub &stub, const QString &certificatePemPath, const QString &keyPemPath);
    Q_DISABLE_COPY_MOVE(HttpsFront)

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    // "127.0.0.1:<port>"
    [[nodiscard]] QString host() const;
    // "https://127.0.0.1:<port>" followed by `path`.
    [[nodiscard]] QString url(const QString &path) const;
    [[nodiscard]] int failedHandshakes() const { return m_failedHandshakes; }

private:
    void accept();

    HttpStub &m_stub;
    QSslServer m_server;
    int m_failedHandshakes = 0;
};

} // namespace brevane

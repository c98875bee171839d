#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace brevane {

// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients: it keeps every
// request as it arrived (raw bytes and parsed head) and answers each with what
// the responder says, after an optional delay, or never. One request per
// connection ("Connection: close"). Lives on the main thread; answers while the
// test pumps the event loop.
class HttpStub : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray raw;
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<QPair<QByteArray, QByteArray>> headers; // in order, names as sent
        QByteArray body;

        // The first header of that name (any letter case); none when absent.
        [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const;
    };

    struct Response
    {
        int status = 200;
        QByteArray body = {};
        QList<QPair<QByteArray, QByteArray>> headers = {};
        int delayMs = 0;
        // Keep the connection open without a byte of answer.
        bool neverAnswer = false;
        // Send no Content-Length: the body ends where the connection does.
        bool undeclaredLength = false;
    };

    using Responder = std::function<Response(const Request &)>;

    // Starts listening on a free port of 127.0.0.1.
    explicit HttpStub(QObject *parent = nullptr);
    ~HttpStub() override;
    Q_DISABLE_COPY_MOVE(HttpStub)

    [[nodiscard]] bool isListening() const { return m_server.isListening(); }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>"
    [[nodiscard]] QString origin() const;

    // Answers every later request; the default answers 404 with an empty body.
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    void respondWith(const Response &response)
    {
        m_responder = [response](const Request &) { return response; };
    }

    [[nodiscard]] const QList<Request> &requests() const { return m_requests; }

    [[nodiscard]] static Response json(const QByteArray &body, int status = 200);
    [[nodiscard]] static Response redirect(const QString &location, int status = 307);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Response &response);

    QTcpServer m_server;
    Responder m_responder;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace brevane

/*
 * Serves scripted HTTP answers over plain sockets and records what was asked. accept() gives each
 * connection a buffer, readFrom() collects bytes until head and body are complete, stores the
 * request and asks the responder, and answer() writes the reply and closes. Dropping the buffer
 * marks a connection as used up, so it is served once. All of it runs from the event loop, which
 * the test has to keep turning.
 */
#include "tests/fakes/http_stub.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace brevane {

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

std::optional<QByteArray> HttpStub::Request::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

HttpStub::HttpStub(QObject *parent)
    : QObject(parent)
    , m_responder([](const Request &) { return Response {.status = 404}; })
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpStub::accept);
    // Port 0 lets the system pick a free one; if this fails, isListening() is false.
    m_server.listen(QHostAddress::LocalHost, 0);
}

HttpStub::~HttpStub()
{
    m_server.close();
}

QString HttpStub::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

HttpStub::Response HttpStub::json(const QByteArray &body, int status)
{
    return Response {.status = status, .body = body, .headers = {{"Content-Type", "application/json"}}};
}

HttpStub::Response HttpStub::redirect(const QString &location, int status)
{
    return Response {.status = status, .headers = {{"Location", location.toUtf8()}}};
}

void HttpStub::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpStub::readFrom(QTcpSocket *socket)
{
    // No buffer means the one request was already taken; later bytes stay unread.
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray &buffer = *it;
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The head is parsed afresh with each arrival until the body is complete: with headEnd 100 and
    // Content-Length 5 that takes 109 bytes. Without the header the length stays 0 and the body is
    // empty.
    if (buffer.size() < headEnd + 4 + length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    request.raw = buffer.left(headEnd + 4 + length);
    buffer.clear();
    m_buffers.erase(it);

    // Stored before the responder is called, so a responder that looks at requests() finds this
    // one as the last.
    m_requests.append(request);
    const Response response = m_responder(request);
    if (response.neverAnswer)
        return;
    // Even a delay of 0 goes through the event loop. The client may have gone by then, and the
    // guarded pointer turns null when its socket is deleted.
    QTimer::singleShot(response.delayMs, this, [this, socket = QPointer<QTcpSocket>(socket), response] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, response);
    });
}

void HttpStub::answer(QTcpSocket *socket, const Response &response)
{
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        bytes += name + ": " + value + "\r\n";
    if (!response.undeclaredLength)
        bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    bytes += response.body;
    socket->write(bytes);
    // Closes only after the written bytes have been sent; for an undeclared length this close is
    // what ends the body.
    socket->disconnectFromHost();
}

} // namespace brevane

#pragma once

#include "core/api/http_request_parser.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {

// What the local HTTP server has received on one connection, and when that makes a request it can
// answer. The head ends at the first CR LF CR LF; the body is exactly the number of bytes the head
// declares (bytes after it are ignored), and a declaration over `maxBodyBytes` is answered from the
// head alone, without waiting for any body byte. Owned by the read chain of one connection.
//
// Examining again from the first byte on every read would make a client that trickles bytes cost
// time quadratic in the request size; the buffer instead resumes the search for the head's end where
// it stopped and reads the head once. The answers are those of examining the whole buffer each time.
class RequestBuffer
{
public:
    // The most one read asks for.
    static constexpr qsizetype maxReadBytes = 65536;
    // More than this in all and the connection is dropped without a reply.
    static constexpr qsizetype maxRequestBytes = 131072;
    // The most a request may declare as its body and still have it read.
    static constexpr qint64 maxBodyBytes = 65536;

    // What the head says, read once it is complete.
    struct Head
    {
        // The bytes before the blank line, decoded as UTF-8 (invalid sequences replaced).
        QString text = {};
        // "Content-Length"; 0 when missing or invalid.
        qint64 contentLength = 0;
        std::optional<QString> path = std::nullopt;
        HTTPRequestParser::AgentRoute route = {};
        // "X-Brevane-Host": where the agent runs, as its hook command sent it.
        std::optional<QString> host = std::nullopt;

        bool operator==(const Head &) const = default;
    };

    enum class Stage {
        // No blank line yet.
        readingHead,
        // The head declares more than `maxBodyBytes`: answer now, read nothing more.
        bodyTooLarge,
        // Fewer body bytes than declared so far.
        readingBody,
        complete,
    };

    void append(QByteArrayView bytes);

    [[nodiscard]] qsizetype size() const { return m_bytes.size(); }
    // More bytes than any request may have.
    [[nodiscard]] bool isOverLimit() const { return m_bytes.size() > maxRequestBytes; }

    [[nodiscard]] Stage stage() const;
    // Set once the head is complete.
    [[nodiscard]] const std::optional<Head> &head() const { return m_head; }
    // The declared number of bytes after the head, once complete; empty before.
    [[nodiscard]] QByteArray body() const;

private:
    QByteArray m_bytes;
    // Where the search for the head's end resumes.
    qsizetype m_searchFrom = 0;
    // Index of the first body byte, once the head is complete.
    qsizetype m_bodyStart = -1;
    std::optional<Head> m_head;
};

} // namespace brevane

/*
 * Gathers the bytes of one connection, reads the head once when its end arrives, and tells how far
 * the request has come. Only append changes state; stage and body work out their answer anew on
 * each call.
 */
#include "core/api/request_buffer.h"

#include <algorithm>

namespace brevane {

namespace {

constexpr QByteArrayView kHeadEnd = "\r\n\r\n";

} // namespace

void RequestBuffer::append(QByteArrayView bytes)
{
    m_bytes.append(bytes);
    if (m_head)
        return;
    // After 100 bytes without a match the next search starts at 97, so an end split into three
    // bytes and one is still found.
    const qsizetype end = m_bytes.indexOf(kHeadEnd, m_searchFrom);
    if (end < 0) {
        // The blank line may begin in the last three bytes and end in the next read.
        m_searchFrom = std::max<qsizetype>(0, m_bytes.size() - (kHeadEnd.size() - 1));
        return;
    }
    m_bodyStart = end + kHeadEnd.size();
    Head head;
    head.text = QString::fromUtf8(QByteArrayView(m_bytes).first(end));
    head.contentLength = HTTPRequestParser::contentLength(head.text);
    head.path = HTTPRequestParser::path(head.text);
    head.route = HTTPRequestParser::agentRoute(head.path);
    head.host = HTTPRequestParser::value(u"X-Brevane-Host", head.text);
    m_head = std::move(head);
}

RequestBuffer::Stage RequestBuffer::stage() const
{
    if (!m_head)
        return Stage::readingHead;
    // Tested before the body bytes are counted, so an oversize declaration never shows as
    // readingBody or complete.
    if (m_head->contentLength > maxBodyBytes)
        return Stage::bodyTooLarge;
    if (m_bytes.size() - m_bodyStart < m_head->contentLength)
        return Stage::readingBody;
    return Stage::complete;
}

QByteArray RequestBuffer::body() const
{
    if (stage() != Stage::complete)
        return {};
    return m_bytes.sliced(m_bodyStart, qsizetype(m_head->contentLength));
}

} // namespace brevane

#include "core/cards/typed_stream.h"

#include "core/cards/message_text.h"

#include <QStringDecoder>

#include <algorithm>

namespace brevane::TypedStream {
namespace {

constexpr qsizetype kScanAfterClassName = 12;
constexpr unsigned char kStringMarker = 0x2B; // '+'
constexpr unsigned char kLength16 = 0x81;
constexpr unsigned char kLength32 = 0x82;

quint32 byteAt(const QByteArray &blob, qsizetype offset)
{
    return static_cast<unsigned char>(blob.at(offset));
}

} // namespace

std::optional<QString> decodeText(const QByteArray &blob)
{
    const qsizetype n = blob.size();
    const qsizetype className = blob.indexOf("NSString");
    if (className < 0)
        return std::nullopt;

    const qsizetype start = className + 8;
    const qsizetype end = std::min(start + kScanAfterClassName, n);
    qsizetype i = -1;
    for (qsizetype offset = start; offset < end; ++offset) {
        if (byteAt(blob, offset) == kStringMarker) {
            i = offset;
            break;
        }
    }
    if (i < 0 || i + 1 >= n)
        return std::nullopt;

    // Lengths are unsigned and at most 32 bits; compare them with what is left in 64 bits
    // so that no declared length can wrap the arithmetic.
    quint64 length = 0;
    qsizetype textStart = 0;
    const quint32 marker = byteAt(blob, i + 1);
    if (marker == kLength16) {
        if (i + 3 >= n)
            return std::nullopt;
        length = byteAt(blob, i + 2) | (byteAt(blob, i + 3) << 8);
        textStart = i + 4;
    } else if (marker == kLength32) {
        if (i + 5 >= n)
            return std::nullopt;
        length = byteAt(blob, i + 2) | (byteAt(blob, i + 3) << 8) | (byteAt(blob, i + 4) << 16)
            | (quint64(byteAt(blob, i + 5)) << 24);
        textStart = i + 6;
    } else {
        length = marker;
        textStart = i + 2;
    }

    if (length == 0 || length > quint64(n - textStart))
        return std::nullopt;

    // Strict UTF-8: a stray byte or a sequence cut at the end is no text at all, never a
    // text with replacement characters. A leading byte-order mark stays part of the text.
    QStringDecoder decoder(QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // Only the bounded head of a longer text is decoded: a card shows a few lines of it.
    const QByteArrayView bytes = QByteArrayView(blob).sliced(textStart, qsizetype(length));
    const QByteArrayView head = MessageText::head(bytes);
    QString text = decoder.decode(head);
    if (decoder.hasError())
        return std::nullopt;
    return head.size() < bytes.size() ? MessageText::markCut(std::move(text)) : text;
}

} // namespace brevane::TypedStream

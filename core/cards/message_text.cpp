#include "core/cards/message_text.h"

#include <QTextBoundaryFinder>

namespace brevane::MessageText {

QByteArrayView head(QByteArrayView utf8)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    qsizetype end = maxBytes;
    // Back to the first byte of the sequence the bound falls in (continuation bytes are 10xxxxxx).
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.first(end);
}

QString markCut(QString text)
{
    if (!text.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.toEnd();
        const qsizetype last = finder.toPreviousBoundary();
        text.truncate(last < 0 ? 0 : last);
    }
    text.append(cutMark);
    return text;
}

QString fromUtf8(QByteArrayView utf8)
{
    if (utf8.size() <= maxBytes)
        return QString::fromUtf8(utf8);
    return markCut(QString::fromUtf8(head(utf8)));
}

QString bounded(const QString &text)
{
    // Every UTF-16 unit takes at least one UTF-8 byte, so maxBytes + 1 units are past the bound
    // whenever the text is longer than that.
    if (text.size() * 3 <= maxBytes)
        return text;
    const QByteArray utf8 = QStringView(text).left(maxBytes + 1).toUtf8();
    if (utf8.size() <= maxBytes)
        return text;
    return markCut(QString::fromUtf8(head(utf8)));
}

} // namespace brevane::MessageText

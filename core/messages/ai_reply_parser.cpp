#include "core/messages/ai_reply_parser.h"

#include "core/base/horizontal_whitespace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace brevane::AIReplyParser {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// Unicode properties on, so that \s also takes the wide and ideographic spaces a
// model may put after a list number; 0-9 stays the ASCII digits.
const QRegularExpression &leadingMarkers()
{
    static const QRegularExpression expression(
        QStringLiteral(R"(^[\-\*0-9.\)\s"']+)"), QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

} // namespace

std::optional<QString> replyText(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue choices = document.object().value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    const QJsonArray array = choices.toArray();
    for (const QJsonValue &choice : array) {
        if (!choice.isObject())
            return std::nullopt;
    }
    const QJsonValue message = array.first().toObject().value(QStringLiteral("message"));
    if (!message.isObject())
        return std::nullopt;
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

QStringList suggestions(const QString &content)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= content.size(); ++i) {
        if (i < content.size() && !isLineBreak(content.at(i)))
            continue;
        // A CR LF pair leaves an empty piece between its two halves, dropped like any other.
        if (i > start)
            lines << content.mid(start, i - start);
        start = i + 1;
    }

    QStringList result;
    for (const QString &piece : std::as_const(lines)) {
        QString line = HorizontalWhitespace::trimmed(piece).toString();
        line.remove(leadingMarkers());
        if (line.endsWith(u'"'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        result << line;
        if (result.size() == kMaxSuggestions)
            break;
    }
    return result;
}

} // namespace brevane::AIReplyParser

/*
 * Turns a desktop notification into the record the mirror rules take. The body first passes
 * through a single left-to-right scan that drops tags and decodes entities, and the emptiness
 * check then looks at that plain text, so a body of bare tags counts as no text.
 */
#include "core/messages/stream_notification.h"

namespace brevane::StreamNotification {
namespace {

std::optional<QString> entity(const QString &name)
{
    if (name == QLatin1String("amp"))
        return QStringLiteral("&");
    if (name == QLatin1String("lt"))
        return QStringLiteral("<");
    if (name == QLatin1String("gt"))
        return QStringLiteral(">");
    if (name == QLatin1String("quot"))
        return QStringLiteral("\"");
    if (name == QLatin1String("apos"))
        return QStringLiteral("'");
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
            ? name.mid(2).toUInt(&ok, 16)
            : name.mid(1).toUInt(&ok, 10);
        // Zero, surrogate halves and anything past the last Unicode code point are no characters;
        // such a reference stays in the text as written.
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
    }
    return std::nullopt;
}

} // namespace

QString plainText(const QString &markup)
{
    QString text;
    text.reserve(markup.size());
    for (qsizetype i = 0; i < markup.size(); ++i) {
        const QChar c = markup.at(i);
        if (c == QLatin1Char('<')) {
            const qsizetype end = markup.indexOf(QLatin1Char('>'), i);
            // A "<" with no ">" after it opens no tag, so the rest is kept as it stands, entities
            // included.
            if (end < 0) {
                text.append(markup.mid(i));
                break;
            }
            i = end;
            continue;
        }
        if (c == QLatin1Char('&')) {
            const qsizetype end = markup.indexOf(QLatin1Char(';'), i);
            // At most nine characters may stand between "&" and ";", enough for "#x10FFFF", so a
            // lone ampersand does not reach for a distant semicolon.
            if (end > i && end - i <= 10) {
                if (const std::optional<QString> decoded = entity(markup.mid(i + 1, end - i - 1))) {
                    text.append(*decoded);
                    // Jumping to the semicolon keeps decoded text from being read again:
                    // "&amp;lt;" becomes "&lt;", not "<".
                    i = end;
                    continue;
                }
            }
        }
        text.append(c);
    }
    return text;
}

std::optional<MirroredNotification> make(qint64 id, const QString &appName, const QString &desktopEntry,
    const QString &summary, const QString &body, const QDateTime &delivered)
{
    // A blank desktop entry counts as absent, and either name is used trimmed.
    const QString appID = desktopEntry.trimmed().isEmpty() ? appName.trimmed() : desktopEntry.trimmed();
    const QString plainBody = plainText(body);
    if (appID.isEmpty() || (summary.isEmpty() && plainBody.isEmpty()))
        return std::nullopt;
    return MirroredNotification {.recordID = id,
        .appID = appID,
        .title = summary,
        .subtitle = std::nullopt,
        .body = plainBody,
        .delivered = delivered};
}

} // namespace brevane::StreamNotification

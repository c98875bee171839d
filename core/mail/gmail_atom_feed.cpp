/*
 * Turns feed text into entries by plain substring search, keeping no parser state. isFeedDocument
 * looks past the prolog at the first element, while entries cuts the text at each opening marker
 * and hands every slice to element and link, which report a missing field as nullopt so that
 * entries can fill in the default. entries does not run the feed check itself: text without the
 * marker simply gives an empty list.
 */
#include "core/mail/gmail_atom_feed.h"

#include <QCryptographicHash>

namespace brevane::GmailAtomFeed {

using namespace Qt::StringLiterals;

namespace {

// Removes leading white space and, repeatedly, an XML declaration, a processing instruction or a
// comment; what is left starts with the first element.
QStringView skipProlog(QStringView text)
{
    // Each pass removes one item and starts over, so a byte order mark, declarations and comments
    // may come in any order. An unterminated item gives an empty view, which isFeedDocument
    // rejects.
    for (;;) {
        text = text.trimmed();
        if (text.startsWith(u'\uFEFF')) {
            text = text.mid(1);
            continue;
        }
        if (text.startsWith(u"<?")) {
            const qsizetype end = text.indexOf(u"?>");
            if (end < 0)
                return {};
            text = text.mid(end + 2);
            continue;
        }
        if (text.startsWith(u"<!--")) {
            // Searching from 4, past the opening, keeps the dashes of "<!-->" from also counting
            // as the end.
            const qsizetype end = text.indexOf(u"-->", 4);
            if (end < 0)
                return {};
            text = text.mid(end + 3);
            continue;
        }
        return text;
    }
}

} // namespace

bool isFeedDocument(QStringView text)
{
    const QStringView rest = skipProlog(text);
    if (!rest.startsWith(u"<feed"))
        return false;
    // Guards at(5) below, whose character tells "<feed>" and "<feed xmlns" from "<feedback>".
    if (rest.size() == 5)
        return false;
    const QChar next = rest.at(5);
    return next == u'>' || next == u'/' || next.isSpace();
}

std::optional<QString> element(QStringView entry, QStringView name)
{
    const QString open = u'<' + name.toString() + u'>';
    const QString close = u"</"_s + name.toString() + u'>';
    const qsizetype start = entry.indexOf(open);
    const qsizetype end = entry.indexOf(close);
    // A closing tag found before the opening one would make the length below negative, so the
    // element counts as missing.
    if (start < 0 || end < 0 || end < start + open.size())
        return std::nullopt;
    QString value = entry.mid(start + open.size(), end - start - open.size()).trimmed().toString();
    value.replace(u"&amp;"_s, u"&"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&#39;"_s, u"'"_s)
        .replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s);
    return value;
}

std::optional<QString> link(QStringView entry)
{
    const qsizetype tag = entry.indexOf(u"<link");
    if (tag < 0)
        return std::nullopt;
    const qsizetype href = entry.indexOf(u"href=\"", tag);
    if (href < 0)
        return std::nullopt;
    const qsizetype start = href + 6;
    const qsizetype end = entry.indexOf(u'"', start);
    if (end < 0)
        return std::nullopt;
    return entry.mid(start, end - start).toString().replace(u"&amp;"_s, u"&"_s);
}

QList<Entry> entries(QStringView text)
{
    static const QString marker = u"<entry>"_s;
    QList<Entry> result;
    qsizetype at = text.indexOf(marker);
    while (at >= 0) {
        const qsizetype start = at + marker.size();
        const qsizetype next = text.indexOf(marker, start);
        // A length of -1 takes the rest of the text, for the last entry.
        const QStringView body = text.mid(start, next < 0 ? -1 : next - start);
        at = next;

        Entry entry;
        const std::optional<QString> title = element(body, u"title");
        if (const std::optional<QString> id = element(body, u"id"))
            entry.id = *id;
        else if (title)
            entry.id = *title;
        else
            entry.id = u"digest:"_s
                + QString::fromLatin1(
                    QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256).toHex());
        entry.subject = title.value_or(u"(no subject)"_s);
        entry.summary = element(body, u"summary").value_or(QString());
        entry.senderAddress = element(body, u"email").value_or(QString());
        entry.senderName = element(body, u"name").value_or(entry.senderAddress);
        entry.link = link(body);
        result.append(std::move(entry));
    }
    return result;
}

} // namespace brevane::GmailAtomFeed

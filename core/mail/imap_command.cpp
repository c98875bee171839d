/*
 * Builds command texts without their tag and judges the raw responses to them. line() joins a tag
 * and such a text and adds the line end, so the builders carry no CR LF themselves. The checks for
 * completeness and continuation start a new scanner on each call, so the caller passes everything
 * collected so far, not just the newest bytes.
 */
#include "core/mail/imap_command.h"

#include "core/mail/imap_parse.h"
#include "core/mail/imap_response_scanner.h"

#include <QStringDecoder>
#include <QStringList>

namespace brevane::IMAPCommand {

QString tag(qint64 counter)
{
    return u'M' + QString::number(counter);
}

QByteArray line(QStringView tag, QStringView text)
{
    return (tag.toString() + u' ' + text.toString() + QStringLiteral("\r\n")).toUtf8();
}

QByteArray continuationAnswer()
{
    return QByteArrayLiteral("\r\n");
}

QString quoted(QStringView value)
{
    QString text = value.toString();
    text.remove(u'\r');
    text.remove(u'\n');
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

QString login(QStringView user, QStringView password)
{
    return QStringLiteral("LOGIN ") + quoted(user) + u' ' + quoted(password);
}

QString authenticateXOAUTH2(QStringView user, QStringView accessToken)
{
    // 0x01 separates the SASL fields: neither value may carry one, or it could add a field.
    QString cleanUser = user.toString();
    QString cleanToken = accessToken.toString();
    cleanUser.remove(QChar(0x01));
    cleanToken.remove(QChar(0x01));
    // The first 0x01 is a separate char because a hex escape takes in every hex digit that
    // follows: in "\x01auth" the "a" would become part of the number.
    const QByteArray sasl = QStringLiteral("user=").toUtf8() + cleanUser.toUtf8() + '\x01'
        + QByteArrayLiteral("auth=Bearer ") + cleanToken.toUtf8() + QByteArrayLiteral("\x01\x01");
    return QStringLiteral("AUTHENTICATE XOAUTH2 ") + QString::fromLatin1(sasl.toBase64());
}

QString selectInbox()
{
    return QStringLiteral("SELECT INBOX");
}

QString searchUnseen()
{
    return QStringLiteral("UID SEARCH UNSEEN");
}

QString statusInbox(bool withModSeq)
{
    return withModSeq ? QStringLiteral("STATUS INBOX (UIDNEXT UIDVALIDITY HIGHESTMODSEQ)")
                      : QStringLiteral("STATUS INBOX (UIDNEXT UIDVALIDITY)");
}

QString searchUnseenFrom(qint64 from)
{
    return QStringLiteral("UID SEARCH UNSEEN UID %1:*").arg(from);
}

QString fetchHeaders(const QList<qint64> &uids)
{
    // Needs at least one UID, or the command has no message set. UIDs 7 and 9 give "UID FETCH 7,9
    // (...)".
    QStringList numbers;
    for (const qint64 uid : uids)
        numbers.append(QString::number(uid));
    return QStringLiteral("UID FETCH ") + numbers.join(u',')
        + QStringLiteral(" (UID BODY.PEEK[HEADER.FIELDS (FROM SUBJECT MESSAGE-ID AUTHENTICATION-RESULTS)])");
}

QString markSeen(qint64 uid)
{
    return QStringLiteral("UID STORE %1 +FLAGS (\\Seen)").arg(uid);
}

QString listAll()
{
    return QStringLiteral("LIST \"\" \"*\"");
}

QString logout()
{
    return QStringLiteral("LOGOUT");
}

std::optional<bool> taggedStatus(const QByteArray &response, QStringView tag)
{
    IMAPResponseScanner scanner(tag.toUtf8(), IMAPResponseScanner::Limits::none());
    scanner.scan(response);
    return scanner.status();
}

bool hasContinuation(const QByteArray &response)
{
    QStringDecoder strict(QStringDecoder::Utf8);
    // decode() converts only when its result becomes a QString, so this otherwise unused text is
    // needed before hasError() can report anything.
    [[maybe_unused]] const QString text = strict.decode(response);
    if (strict.hasError())
        return false;
    IMAPResponseScanner scanner(QByteArray(), IMAPResponseScanner::Limits::none());
    scanner.scan(response);
    return scanner.sawContinuation();
}

QString failureText(QStringView response)
{
    QStringList lines;
    for (qsizetype start = 0;;) {
        const qsizetype end = response.indexOf(u"\r\n", start);
        const QString line =
            response.sliced(start, (end < 0 ? response.size() : end) - start).trimmed().toString();
        if (!line.isEmpty())
            lines.append(line);
        if (end < 0)
            break;
        start = end + 2;
    }
    if (lines.isEmpty())
        return QStringLiteral("login failed");
    // Searched from the end, so the latest refusal wins. The blanks on both sides matter: "M1 NO
    // bad login" matches, while a bare "M1 NO" is reported only if it is the last line.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].contains(u" NO ") || lines[i].contains(u" BAD "))
            return lines[i];
    }
    return lines.last();
}

std::optional<ArchiveMailbox> archiveMailbox(QStringView listing)
{
    // The server's marks beat the name: a mailbox marked \All is taken even when another one is
    // called "Archive".
    if (auto name =
            IMAPParse::specialUseMailbox(listing, {QStringLiteral("\\Archive"), QStringLiteral("\\All")}))
        return ArchiveMailbox {*name, true};
    if (auto name = IMAPParse::namedMailbox(listing, u"Archive"))
        return ArchiveMailbox {*name, false};
    return std::nullopt;
}

QString responseText(const QByteArray &response)
{
    return QString::fromUtf8(response);
}

} // namespace brevane::IMAPCommand

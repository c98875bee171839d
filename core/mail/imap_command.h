#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// The wire side of the IMAP client that is decision rather than I/O: the text of every command the
// session sends, how a response is known to be complete, and which line reports a refused login.
// User names, passwords and mailbox names (which may come from the server's own listing) go on the
// wire only as quoted strings with CR and LF removed and quotes and backslashes escaped, so no value
// can end a command or start another. Stateless; callable from any thread.
namespace brevane::IMAPCommand {

// "M" and the session's counter after it was raised: M1 for the first command.
[[nodiscard]] QString tag(qint64 counter);

// One command line: tag, space, text, CR LF, as UTF-8.
[[nodiscard]] QByteArray line(QStringView tag, QStringView text);

// The empty answer to a continuation request.
[[nodiscard]] QByteArray continuationAnswer();

// `value` as an IMAP quoted string.
[[nodiscard]] QString quoted(QStringView value);

[[nodiscard]] QString login(QStringView user, QStringView password);
// SASL XOAUTH2 with its initial response on the command line.
[[nodiscard]] QString authenticateXOAUTH2(QStringView user, QStringView accessToken);
[[nodiscard]] QString selectInbox();
[[nodiscard]] QString searchUnseen();
// INBOX's UIDNEXT and UIDVALIDITY, and its HIGHESTMODSEQ when asked, without selecting it.
[[nodiscard]] QString statusInbox(bool withModSeq);
// The unseen messages whose UID is `from` or above. The range "from:*" also holds the newest
// message when every UID is below `from`; the caller skips UIDs it has seen.
[[nodiscard]] QString searchUnseenFrom(qint64 from);
// The UIDs in the given order, no ranges; only the four header fields the watcher reads, with
// BODY.PEEK so that polling never marks mail read. The UID item comes first, before the literal.
[[nodiscard]] QString fetchHeaders(const QList<qint64> &uids);
[[nodiscard]] QString markSeen(qint64 uid);
[[nodiscard]] QString listAll();
[[nodiscard]] QString logout();

// Whether the response collected so far ends the command `tag`: true for its OK, false for its NO
// or BAD, none while it is incomplete. Works on bytes, and skips the content of literals by their
// byte count, so header text that looks like a tagged line never ends a FETCH early. The last line
// counts before its CR LF has arrived.
[[nodiscard]] std::optional<bool> taggedStatus(const QByteArray &response, QStringView tag);

// Whether the response holds a continuation request (a line beginning with "+" outside literals).
// Only looked at once the response is valid UTF-8.
[[nodiscard]] bool hasContinuation(const QByteArray &response);

// The line to report for a refused login: the last line containing " NO " or " BAD ", else the last
// line, else "login failed".
[[nodiscard]] QString failureText(QStringView response);

// The mailbox to archive into, from the text of the LIST answer.
struct ArchiveMailbox
{
    QString name;
    // Marked \Archive or \All by the server; otherwise a selectable mailbox named "Archive".
    bool fromSpecialUse = false;

    bool operator==(const ArchiveMailbox &) const = default;
};

// The \Archive mailbox, else the \All one, else the one named "Archive" in any letter case; none
// when the server has none of them (the message is then only marked read).
[[nodiscard]] std::optional<ArchiveMailbox> archiveMailbox(QStringView listing);

// The response as text for the parsers: UTF-8, invalid sequences replaced.
[[nodiscard]] QString responseText(const QByteArray &response);

} // namespace brevane::IMAPCommand

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// Reads what an IMAP server answered: the UIDs of a UID SEARCH, the codes of a SELECT, the header
// blocks of a UID FETCH and the archive mailbox of a LIST. The server is not trusted: the readers are
// lenient (what does not fit is skipped, never an error) and linear in their input. A response is
// split into lines at CR LF only; a lone CR or LF belongs to its line. Stateless; callable from any
// thread. The header-field readers of the same namespace are in imap_parse_headers.h.
namespace brevane::IMAPParse {

// The codes of a SELECT response that tell new mail from old.
struct MailboxStatus
{
    std::optional<quint32> uidValidity = std::nullopt;
    std::optional<qint64> uidNext = std::nullopt;

    bool operator==(const MailboxStatus &) const = default;
};

// One message of a UID FETCH of header fields.
struct FetchedMessage
{
    qint64 uid = 0;
    // The literal's bytes as UTF-8 (invalid sequences replaced), CR LF line ends kept.
    QString headers;

    bool operator==(const FetchedMessage &) const = default;
};

// The UIDs of every "* SEARCH" line (any letter case), in order, repeats kept. Pieces between
// spaces that are not a signed 64-bit decimal are skipped.
[[nodiscard]] QList<qint64> searchUIDs(QStringView response);

// UIDVALIDITY and UIDNEXT from the untagged "* OK [...]" lines; a code in a tagged line is never read.
[[nodiscard]] MailboxStatus selectStatus(QStringView response);

// UIDVALIDITY and UIDNEXT from the first untagged "* STATUS" line (any letter case): the attribute
// list between its last "(" and the ")" after it, read as name and value pairs, names in any letter
// case. Values are read as selectStatus() reads them.
[[nodiscard]] MailboxStatus statusAttributes(QStringView response);
// HIGHESTMODSEQ from the same line (servers with CONDSTORE): it grows with every change to the
// mailbox, flags and expunges included.
[[nodiscard]] std::optional<qint64> statusHighestModSeq(QStringView response);

// The header literal of each FETCH line that names its UID before the literal, in response order.
// Works on bytes: a literal is taken by its byte count, so a multibyte character is never cut
// and header lines that look like responses stay inside their message.
[[nodiscard]] QList<FetchedMessage> fetchBlocks(const QByteArray &response);

// The first mailbox carrying the first of `preferring` (attributes such as "\Archive", any letter
// case) that any mailbox of the LIST or XLIST listing carries.
[[nodiscard]] std::optional<QString> specialUseMailbox(QStringView listing, const QStringList &preferring);

// The selectable mailbox whose whole name equals `name` in any letter case, spelt as the server does.
[[nodiscard]] std::optional<QString> namedMailbox(QStringView listing, QStringView name);

// Shared with the header readers: the text split at CR LF pairs and nowhere else.
[[nodiscard]] QList<QStringView> crlfLines(QStringView text);

// A signed 64-bit decimal: an optional "+" or "-", then ASCII digits and nothing else.
[[nodiscard]] std::optional<qint64> parseInt64(QStringView text);

} // namespace brevane::IMAPParse

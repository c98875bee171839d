/*
 * Feeds hand-written server responses to the IMAP parsing functions and compares the results with
 * tables of expected values. Each row stands alone, since every call gets a whole response and
 * nothing is carried over. Fetch responses stay QByteArray because a literal's announced size
 * counts bytes, while the other parsers take QString. Malformed input is expected to give an empty
 * or partial result, not an error.
 */
#include "core/mail/imap_parse.h"

#include <gtest/gtest.h>

namespace brevane::IMAPParse {
namespace {

using namespace Qt::StringLiterals;

// Ends each line, the last one included, with CR LF, so "a" and "b" become "a\r\nb\r\n". Rows
// about a bare LF or a missing final line ending spell the string out instead.
QString crlf(std::initializer_list<QString> lines)
{
    return QStringList(lines).join(u"\r\n"_s) + u"\r\n"_s;
}

// Numbers are judged one by one: a piece that is not wholly a signed 64-bit integer is dropped and
// its neighbours stay. So "12abc 7 +8 -2" gives 7, 8, -2, and 9223372036854775808, one above the
// qint64 maximum, vanishes. Order and duplicates survive.
TEST(IMAPParse, SearchUIDsReadsEverySearchLine)
{
    const struct
    {
        QString response;
        QList<qint64> uids;
    } rows[] = {
        {crlf({u"* SEARCH"_s, u"M3 OK SEARCH completed"_s}), {}},
        {crlf({u"* SEARCH 4 17 17 9"_s}), {4, 17, 17, 9}},
        {crlf({u"* SEARCH 1 2"_s, u"* SEARCH 3"_s}), {1, 2, 3}},
        {crlf({u"* search 5"_s}), {5}},
        {crlf({u"* SEARCH 12abc 7 +8 -2"_s}), {7, 8, -2}},
        // Tabs do not separate; runs of spaces do.
        {crlf({u"* SEARCH 3\t4   5"_s}), {5}},
        {crlf({u"M4 OK SEARCH completed"_s}), {}},
        {crlf({u"* SEARCH 9223372036854775807 9223372036854775808"_s}), {9223372036854775807LL}},
        // A bare LF does not end a line: "1\n*" is one piece, and "SEARCH" another.
        {u"* SEARCH 1\n* SEARCH 2\r\n"_s, {2}},
        // Without CR LF at the end the last line still counts.
        {u"* SEARCH 6"_s, {6}},
        {QString(), {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.response.toStdString());
        EXPECT_EQ(searchUIDs(r.response), r.uids);
    }
}

// An absent or unusable value stays empty without spoiling the other one. UIDVALIDITY must fit in
// 32 unsigned bits: 4294967295 is accepted, while 4294967296 gives nothing and the UIDNEXT 7 on
// the next line is still read. UIDNEXT is signed, so -3 comes through.
TEST(IMAPParse, SelectStatusReadsTheUntaggedCodes)
{
    const struct
    {
        QString response;
        MailboxStatus status;
    } rows[] = {
        {crlf({u"* 3 EXISTS"_s, u"M2 OK [READ-WRITE] SELECT completed"_s}), {}},
        {crlf({u"* OK [UIDVALIDITY 385] UIDs valid"_s, u"* ok [uidnext 42] predicted next UID"_s}),
            {385u, 42}},
        {crlf({u"* OK [UIDVALIDITY 4294967296] x"_s, u"* OK [UIDNEXT 7] x"_s}), {std::nullopt, 7}},
        {crlf({u"* OK [UIDVALIDITY 4294967295] x"_s}), {4294967295u, std::nullopt}},
        {crlf({u"* OK [UIDVALIDITY +12] x"_s, u"* OK [UIDNEXT -3] x"_s}), {12u, -3}},
        {crlf({u"* OK [UIDVALIDITY -1] x"_s, u"* OK [UIDNEXT 4x] x"_s}), {}},
        // An unclosed code is skipped and a later line still gives the value.
        {crlf({u"* OK [UIDVALIDITY 12"_s, u"* OK [UIDVALIDITY 13] x"_s}), {13u, std::nullopt}},
        // The first line that yields a value wins, even when the value does not parse.
        {crlf({u"* OK [UIDNEXT abc] x"_s, u"* OK [UIDNEXT 9] x"_s}), {}},
        // Codes in a tagged line are never read.
        {crlf({u"M3 OK [UIDVALIDITY 5] x"_s}), {}},
        {crlf({u"* OK [UIDNEXT  8 ] x"_s}), {std::nullopt, 8}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.response.toStdString());
        EXPECT_EQ(selectStatus(r.response), r.status);
    }
}

// Attributes may come in either order and in upper or lower case, and others such as MESSAGES 4
// are passed over. The quoted name "My (old) box" has parentheses of its own, so the first "(" on
// a line need not open the attribute list.
TEST(IMAPParse, StatusAttributesReadTheStatusLine)
{
    const struct
    {
        QString response;
        MailboxStatus status;
    } rows[] = {
        {crlf({u"* STATUS INBOX (UIDNEXT 10001 UIDVALIDITY 1700000000)"_s, u"M2 OK Status completed"_s}),
            {1700000000u, 10001}},
        {crlf({u"* status \"My (old) box\" (uidvalidity 7 uidnext 3)"_s}), {7u, 3}},
        {crlf({u"* STATUS INBOX (MESSAGES 4 UIDNEXT 9)"_s}), {std::nullopt, 9}},
        {crlf({u"* STATUS INBOX (UIDNEXT x UIDVALIDITY 4294967296)"_s}), {}},
        {crlf({u"* STATUS INBOX (UIDNEXT"_s}), {}},
        {crlf({u"M2 OK [UIDNEXT 5] STATUS INBOX (UIDNEXT 5)"_s}), {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.response.toStdString());
        EXPECT_EQ(statusAttributes(r.response), r.status);
    }
}

// The item name itself holds blanks and a parenthesised list, and it can stand between the UID and
// the size marker. Its ")" must not be taken for the end of the FETCH data.
const QByteArray kFields = "BODY[HEADER.FIELDS (FROM SUBJECT MESSAGE-ID AUTHENTICATION-RESULTS)]";

// A message is reported only when its upper-case UID precedes a non-empty literal and all the
// announced bytes are present: {27} with exactly 27 bytes left is taken, {28} is not. The marker
// must come right before CR LF, so one trailing blank rejects it.
TEST(IMAPParse, FetchBlocksTakesLiteralsByByteCount)
{
    const QByteArray header27 = "From: a@b.c\r\nSubject: h\r\n\r\n";
    // The rows write {27} by hand: 11 + 2 bytes for the From line, 10 + 2 for the Subject line and
    // 2 for the blank line. Editing the text without the rows stops the test here.
    ASSERT_EQ(header27.size(), 27);
    // "Jörg" is 5 bytes: a literal of 9 bytes ends right after the ö's second byte.
    const QByteArray umlaut = "From: J\xc3\xb6rg";
    // Bytes that look like IMAP lines inside a literal: parentheses, a FETCH line, CR LF.
    const QByteArray tricky = "Subject: (a) )\r\n* 9 FETCH (UID 7 {5}\r\nM2 OK\r\n";

    // In the invalid-bytes row the literal is split before "b" because a hex escape swallows every
    // hex digit that follows it, and b is one.
    const struct
    {
        const char *name;
        QByteArray response;
        QList<FetchedMessage> messages;
    } rows[] = {
        {"one message",
            "* 1 FETCH (UID 42 " + kFields + " {27}\r\n" + header27 + ")\r\nM2 OK FETCH completed\r\n",
            {{42, QString::fromUtf8(header27)}}},
        {"UID after the literal", "* 1 FETCH (" + kFields + " {27}\r\n" + header27 + " UID 42)\r\nM2 OK\r\n",
            {}},
        {"lower-case uid", "* 1 FETCH (uid 42 " + kFields + " {27}\r\n" + header27 + ")\r\n", {}},
        {"lower-case fetch", "* 1 fetch (UID 42 " + kFields + " {27}\r\n" + header27 + ")\r\n",
            {{42, QString::fromUtf8(header27)}}},
        {"size 0", "* 1 FETCH (UID 42 BODY[] {0}\r\n)\r\n", {}},
        {"literal past the end", "* 1 FETCH (UID 42 BODY[] {28}\r\n" + header27, {}},
        {"literal exactly to the end", "* 1 FETCH (UID 42 BODY[] {27}\r\n" + header27,
            {{42, QString::fromUtf8(header27)}}},
        {"blank after the marker", "* 1 FETCH (UID 42 BODY[] {27} \r\n" + header27 + ")\r\n", {}},
        {"marker not at the end", "* 1 FETCH (UID 42 BODY[] {27} x\r\n" + header27 + ")\r\n", {}},
        {"no CR LF after the FETCH line", "* 1 FETCH (UID 42 BODY[] {27}", {}},
        {"multibyte cut by the count", "* 1 FETCH (UID 3 BODY[] {9}\r\n" + umlaut + ")\r\n",
            {{3, QString::fromUtf8("From: J\xc3\xb6")}}},
        {"multibyte cut in the middle", "* 1 FETCH (UID 3 BODY[] {8}\r\n" + umlaut + ")\r\n",
            {{3, u"From: J\uFFFD"_s}}},
        {"invalid bytes",
            "* 1 FETCH (UID 3 BODY[] {4}\r\na\xff\xfe"
            "b)\r\n",
            {{3, u"a\uFFFD\uFFFDb"_s}}},
        {"lines that look like responses",
            "* 1 FETCH (UID 5 BODY[] {" + QByteArray::number(tricky.size()) + "}\r\n" + tricky
                + ")\r\nM2 OK\r\n",
            {{5, QString::fromUtf8(tricky)}}},
        {"several in order",
            "* 2 FETCH (UID 8 BODY[] {3}\r\nabc)\r\n* 1 FETCH (UID 4 BODY[] {2}\r\nde)\r\n* 3 FETCH (FLAGS "
            "())\r\n",
            {{8, u"abc"_s}, {4, u"de"_s}}},
        {"size too large to count", "* 1 FETCH (UID 42 BODY[] {99999999999999999999}\r\nabc)\r\n", {}},
        {"not untagged", "M1 FETCH (UID 42 BODY[] {3}\r\nabc)\r\n", {}},
        {"first UID wins", "* 1 FETCH (UID 6 X UID 9 BODY[] {1}\r\nz)\r\n", {{6, u"z"_s}}},
        {"empty", "", {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Results keep the order of the response, so UID 8 comes before UID 4. Scanning must
        // resume after the counted bytes; otherwise the FETCH line inside the tricky literal would
        // yield UID 7 with the text "M2 OK".
        EXPECT_EQ(fetchBlocks(r.response), r.messages);
    }
}

// Preference order outranks listing order: \Archive on the third line beats \All on the first.
// Attributes are compared whole, ignoring case, so \AllMail is not \All. A matching line without a
// usable name does not end the search, and \Noselect is no obstacle here, unlike in namedMailbox.
TEST(IMAPParse, SpecialUseMailboxFollowsThePreferenceOrder)
{
    const QStringList preference {u"\\Archive"_s, u"\\All"_s};
    const struct
    {
        const char *name;
        QString listing;
        std::optional<QString> mailbox;
    } rows[] = {
        {"archive wins over an earlier all",
            crlf({u"* LIST (\\HasNoChildren \\All) \"/\" \"[Gmail]/All Mail\""_s,
                u"* LIST (\\HasNoChildren) \"/\" INBOX"_s, u"* LIST (\\Archive) \"/\" Archived"_s,
                u"M5 OK"_s}),
            u"Archived"_s},
        {"all alone", crlf({u"* LIST (\\HasNoChildren \\All) \"/\" \"[Gmail]/All Mail\""_s}),
            u"[Gmail]/All Mail"_s},
        {"attribute in any case", crlf({u"* LIST (\\archive) \".\" Old"_s}), u"Old"_s},
        {"xlist", crlf({u"* XLIST (\\AllMail) \"/\" x"_s, u"* XLIST (\\All) \"/\" \"All\""_s}), u"All"_s},
        {"noselect not excluded", crlf({u"* LIST (\\Noselect \\Archive) \"/\" Arch"_s}), u"Arch"_s},
        {"no name falls through to the next line",
            crlf({u"* LIST (\\Archive)"_s, u"* LIST (\\Archive) \"/\" \"\""_s,
                u"* LIST (\\Archive) NIL Second"_s}),
            u"Second"_s},
        {"lower-case list is not a listing", crlf({u"* list (\\Archive) \"/\" A"_s}), std::nullopt},
        {"no parenthesis", crlf({u"* LIST \\Archive \"/\" A"_s}), std::nullopt},
        {"escapes are kept", crlf({u"* LIST (\\Archive) \"/\" \"My \\\\Box\""_s}), u"My \\\\Box"_s},
        {"literal name is not supported", crlf({u"* LIST (\\Archive) \"/\" {11}"_s, u"Archive Box"_s}),
            u"{11}"_s},
        {"none", crlf({u"* LIST (\\HasNoChildren) \"/\" INBOX"_s}), std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(specialUseMailbox(r.listing, preference), r.mailbox);
    }
}

// Letter case is ignored when matching, but the name returned is the listing's own, so asking for
// Archive can give ARCHIVE. The whole name has to agree, which rules out Archives and
// INBOX/Archive. A \Noselect entry is passed over, and a later selectable line with the same name
// is still found.
TEST(IMAPParse, NamedMailboxMatchesTheWholeSelectableName)
{
    const struct
    {
        const char *name;
        QString listing;
        std::optional<QString> mailbox;
    } rows[] = {
        {"server's spelling", crlf({u"* LIST (\\HasNoChildren) \"/\" ARCHIVE"_s}), u"ARCHIVE"_s},
        {"quoted", crlf({u"* LIST () \".\" \"archive\""_s}), u"archive"_s},
        {"noselect", crlf({u"* LIST (\\NoSelect) \"/\" Archive"_s}), std::nullopt},
        {"noselect then selectable",
            crlf({u"* LIST (\\Noselect) \"/\" Archive"_s, u"* LIST () \"/\" Archive"_s}), u"Archive"_s},
        {"longer name", crlf({u"* LIST () \"/\" Archives"_s}), std::nullopt},
        {"hierarchy", crlf({u"* LIST () \"/\" INBOX/Archive"_s, u"* LIST () \".\" INBOX.Archive"_s}),
            std::nullopt},
        {"name missing", crlf({u"* LIST (\\HasNoChildren)"_s}), std::nullopt},
        {"leading blanks trimmed", crlf({u"  * LIST () \"/\" Archive  "_s}), u"Archive"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(namedMailbox(r.listing, u"Archive"), r.mailbox);
    }
}

} // namespace
} // namespace brevane::IMAPParse

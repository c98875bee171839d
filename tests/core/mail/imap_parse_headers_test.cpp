/*
 * Checks the reading of mail headers from raw text to usable values: fields are found and
 * unfolded, encoded words decoded, comments stripped, and a From value reduced to one name and
 * address. Text that cannot be read without guessing gives no value, except in decoding, where an
 * unreadable word stays in place as written. The From rows combine the rules that the tests before
 * them check singly. The last test turns a Message-ID into links for a web mailbox and a mail
 * program.
 */
#include "core/mail/imap_parse_headers.h"

#include <gtest/gtest.h>

namespace brevane::IMAPParse {
namespace {

using namespace Qt::StringLiterals;
using OptString = std::optional<QString>;

TEST(IMAPParseHeaders, HeaderValuesUnfoldAndTrim)
{
    // Only CR LF ends a line. A bare LF therefore stays inside the value, and a Subject after it
    // is no field of its own. A line starting with a blank or tab continues the field, and the
    // fold becomes one blank: a, b and c on three lines give "a b c". A continuation of blanks
    // alone still adds that blank, so the value is "a " with a blank at its end.
    const struct
    {
        const char *name;
        QString field;
        QString block;
        QStringList values;
    } rows[] = {
        {"any letter case", u"subject"_s, u"SUBJECT: x\r\n\r\n"_s, {u"x"_s}},
        {"blank before the colon", u"From"_s, u"From :x\r\n"_s, {}},
        {"last line without CR LF", u"From"_s, u"Subject: s\r\nFrom: a@b"_s, {u"a@b"_s}},
        {"folded", u"Subject"_s, u"Subject: a\r\n b\r\n\tc \r\nFrom: x\r\n"_s, {u"a b c"_s}},
        {"continuation of only blanks", u"Subject"_s, u"Subject: a\r\n   \r\n"_s, {u"a "_s}},
        {"bare LF joins lines", u"From"_s, u"From: a@b\nSubject: s\r\nX: y"_s, {u"a@b\nSubject: s"_s}},
        {"bare LF hides a later field", u"Subject"_s, u"From: a@b\nSubject: s\r\n"_s, {}},
        {"two fields", u"From"_s, u"From: a@b\r\nTo: c\r\n d\r\nFrom:  e@f \r\n"_s, {u"a@b"_s, u"e@f"_s}},
        {"continuation after another field is ignored", u"Subject"_s, u"To: x\r\n y\r\nSubject: z\r\n"_s,
            {u"z"_s}},
        {"empty value", u"Subject"_s, u"Subject:\r\n"_s, {u""_s}},
        {"name prefix is not enough", u"From"_s, u"From-Other: x\r\n"_s, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(headerValues(r.field, r.block), r.values);
        // The single-value form returns the first match. A field that is present but empty gives
        // an empty string, while a missing field gives no value.
        EXPECT_EQ(
            headerValue(r.field, r.block), r.values.isEmpty() ? OptString() : OptString(r.values.first()));
    }
}

TEST(IMAPParseHeaders, EncodedWordsDecodeByTheirCharset)
{
    // A word stays undecoded when its base64 is malformed or its bytes are not valid in its
    // charset. An unknown charset is tried as UTF-8: w6k= holds the bytes C3 A9 and reads as é,
    // but a lone E9 is left alone.
    const struct
    {
        const char *name;
        // The empty word is written as two adjacent literals because two question marks and an
        // equals sign in a row can be read as a trigraph. Its neighbours both keep their blank,
        // which leaves two between a and b.
        QString text;
        // Blanks between two decoded words are dropped. Neighbours in the same charset may share a
        // character: one word ends in C3, the next begins with A9, and only together do they make
        // é. Decoded singly, both would stay as written. One bad word must not cost the others, so
        // with FF in the middle a and b are still decoded, and the blanks beside the bad word
        // remain.
        QString decoded;
    } rows[] = {
        {"no encoded word", u"Plain ?= =? text"_s, u"Plain ?= =? text"_s},
        {"base64", u"=?utf-8?b?SGVsbG8=?="_s, u"Hello"_s},
        {"base64 pad missing", u"=?UTF-8?B?SGVsbG8?="_s, u"=?UTF-8?B?SGVsbG8?="_s},
        {"base64 with a blank", u"=?UTF-8?B?SGVs bG8=?="_s, u"=?UTF-8?B?SGVs bG8=?="_s},
        {"base64 pad in the middle", u"=?UTF-8?B?SG=sbG8=?="_s, u"=?UTF-8?B?SG=sbG8=?="_s},
        {"q with a lone equals sign", u"=?UTF-8?Q?a=2?="_s, u"a=2"_s},
        {"q underscore escaped", u"=?UTF-8?Q?=5F?="_s, u"_"_s},
        {"q underscore", u"=?UTF-8?Q?_?="_s, u" "_s},
        {"in place", u"Re: =?UTF-8?Q?Caf=C3=A9?= tomorrow"_s, u"Re: Café tomorrow"_s},
        {"empty word",
            u"a =?UTF-8?Q?"
            u"?= b"_s,
            u"a  b"_s},
        {"iso-8859-1", u"=?ISO-8859-1?Q?caf=E9?="_s, u"café"_s},
        {"windows-1252", u"=?windows-1252?Q?=80_5?="_s, u"€ 5"_s},
        {"utf-8 invalid stays", u"=?UTF-8?Q?caf=E9?="_s, u"=?UTF-8?Q?caf=E9?="_s},
        {"iso-2022-jp", u"=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?="_s, u"こんにちは"_s},
        {"shift_jis", u"=?Shift_JIS?B?g2WDWINn?="_s, u"テスト"_s},
        {"shift_jis lead byte alone", u"=?Shift_JIS?Q?=83?="_s, u"=?Shift_JIS?Q?=83?="_s},
        {"utf-8 cut at the end", u"=?UTF-8?Q?=C3?="_s, u"=?UTF-8?Q?=C3?="_s},
        {"rfc 2231 language", u"=?utf-8*en?Q?hi?="_s, u"hi"_s},
        {"unknown charset, ASCII", u"=?x-private?Q?plain?="_s, u"plain"_s},
        {"unknown charset, UTF-8 bytes", u"=?x-private?B?w6k=?="_s, u"é"_s},
        {"unknown charset, not UTF-8", u"=?x-private?Q?=E9?="_s, u"=?x-private?Q?=E9?="_s},
        {"adjacent words join", u"=?UTF-8?Q?Caf=C3=A9?= =?UTF-8?Q?_au_lait?="_s, u"Café au lait"_s},
        {"adjacent over a fold", u"=?UTF-8?Q?a?=\r\n\t=?UTF-8?Q?b?="_s, u"ab"_s},
        {"text between keeps its blanks", u"=?UTF-8?Q?a?= and =?UTF-8?Q?b?="_s, u"a and b"_s},
        {"adjacent in different charsets", u"=?ISO-8859-1?Q?=E9?= =?UTF-8?Q?=C3=A9?="_s, u"éé"_s},
        {"character split between words", u"=?UTF-8?B?w6k=?= =?UTF-8?Q?=C3?= =?UTF-8?Q?=A9!?="_s, u"éé!"_s},
        {"a bad word keeps its blanks", u"=?UTF-8?Q?ok?= =?UTF-8?B?bad?= =?UTF-8?B?bad?="_s,
            u"ok =?UTF-8?B?bad?= =?UTF-8?B?bad?="_s},
        {"a bad neighbour does not spoil a run", u"=?UTF-8?Q?a?= =?UTF-8?Q?=FF?= =?UTF-8?Q?b?="_s,
            u"a =?UTF-8?Q?=FF?= b"_s},
        {"undecoded text is never joined", u"x ?= =?UTF-8?Q?y?="_s, u"x ?= y"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(decodeEncodedWords(r.text), r.decoded);
    }
}

TEST(IMAPParseHeaders, StripCommentsKeepsQuotedText)
{
    // An outermost comment becomes one blank, so that the words around it do not run together: "x
    // (y) z" gives three blanks between x and z. Parentheses inside quotes are text. A comment or
    // quote that is never closed gives no value, but a stray closing parenthesis is kept.
    const struct
    {
        QString text;
        OptString stripped;
    } rows[] = {
        {u"x (y) z"_s, u"x   z"_s},
        {u"(a (nested) one) x"_s, u"  x"_s},
        {u"\"(kept)\" (gone)"_s, u"\"(kept)\"  "_s},
        {u"a (b"_s, std::nullopt},
        {u"a \"b"_s, std::nullopt},
        {u"\"ends in \\"_s, std::nullopt},
        {u"a ) b"_s, u"a ) b"_s},
        {u"(esc \\) still) x"_s, u"  x"_s},
        {u"\"q \\\" q\" x"_s, u"\"q \\\" q\" x"_s},
        // A quote carrying a combining mark is an ordinary character.
        {u"\"\u0301 a"_s, u"\"\u0301 a"_s},
        {QString(), QString()},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(stripComments(r.text), r.stripped);
    }
}

TEST(IMAPParseHeaders, PlausibleAddressNeedsAnInnerAtSignAndNoWhiteSpace)
{
    // The text must neither begin nor end with an at sign, though one more in the middle is
    // accepted. It is not trimmed first, so a line feed or no-break space at the end is enough to
    // refuse it.
    const struct
    {
        QString text;
        bool plausible;
    } rows[] = {
        {u"a@b"_s, true},
        {u"@b"_s, false},
        {u"a@"_s, false},
        {u"a@b@c"_s, true},
        {u"a@b@"_s, false},
        {u"a b@c"_s, false},
        {u"a@b\n"_s, false},
        {u"a@b\u00a0"_s, false},
        {u"ab"_s, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(isPlausibleAddress(r.text), r.plausible);
    }
}

TEST(IMAPParseHeaders, ParseFromNeedsExactlyOneAddress)
{
    const QString a = u"ann@example.com"_s;
    const struct
    {
        QString value;
        // A comma, a semicolon or a surplus angle bracket outside quotes makes the value ambiguous
        // and gives no address, even where the comma sits in an encoded word. Quoted, "Doe, John"
        // is a plain name. In a quoted name escapes are undone and runs of white space become one
        // blank; an empty name counts as none. A comment such as (John Doe) is not used as the
        // name.
        std::optional<Address> address;
    } rows[] = {
        {u"Ann <"_s + a + u">"_s, Address {u"Ann"_s, a}},
        {u"\"Doe, John\" <"_s + a + u">"_s, Address {u"Doe, John"_s, a}},
        {u"Doe, John <"_s + a + u">"_s, std::nullopt},
        {a + u" (John Doe)"_s, Address {std::nullopt, a}},
        {u"=?UTF-8?Q?J=C3=B6rg?= <"_s + a + u">"_s, Address {u"Jörg"_s, a}},
        {u"<"_s + a + u"> x"_s, std::nullopt},
        {u"<"_s + a + u">  "_s, Address {std::nullopt, a}},
        {u"<"_s + a + u">"_s, Address {std::nullopt, a}},
        {u"Ann <ann>"_s, std::nullopt},
        {a + u", "_s + a, std::nullopt},
        {a + u";"_s, std::nullopt},
        {QString(), std::nullopt},
        {u"< "_s + a + u" >"_s, Address {std::nullopt, a}},
        {u"=?UTF-8?Q?a,b?= <"_s + a + u">"_s, std::nullopt},
        {u"Ann <"_s + a, std::nullopt},
        {u"Ann "_s + a + u">"_s, std::nullopt},
        {u"<<"_s + a + u">"_s, std::nullopt},
        {u"<"_s + a + u">>"_s, std::nullopt},
        {u"\"Ann <x@y>\" <"_s + a + u">"_s, Address {u"Ann <x@y>"_s, a}},
        {u"\"Ann"_s + a, std::nullopt},
        {u"\"Ann \\\"Q\\\"  \t Smith\" <"_s + a + u">"_s, Address {u"Ann \"Q\" Smith"_s, a}},
        {u"\"\" <"_s + a + u">"_s, Address {std::nullopt, a}},
        {u"Ann (unclosed <"_s + a + u">"_s, std::nullopt},
        {u"(x) <"_s + a + u">"_s, Address {std::nullopt, a}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.value.toStdString());
        EXPECT_EQ(parseFrom(r.value), r.address);
    }
}

TEST(IMAPParseHeaders, MessageLinksEncodeTheBareID)
{
    const struct
    {
        // Blanks and angle brackets are taken off both ends first, so an ID that lacks one bracket
        // gives the same links as a complete one. If nothing is left there is no link, nor for a
        // lone surrogate, which has no UTF-8 form.
        QString messageID;
        // Within the search term all but letters and digits is encoded, so even a dot becomes %2E
        // and a hyphen %2D.
        OptString gmail;
        // The brackets are put back here in encoded form, as %3C and %3E, while dot, hyphen,
        // underscore and tilde stay as they are.
        OptString mail;
    } rows[] = {
        {u"<abc.1@host>"_s, u"https://mail.example/mail/#search/rfc822msgid%3Aabc%2E1%40host"_s,
            u"message://%3Cabc.1%40host%3E"_s},
        {u" \tabc.1@host> "_s, u"https://mail.example/mail/#search/rfc822msgid%3Aabc%2E1%40host"_s,
            u"message://%3Cabc.1%40host%3E"_s},
        {u"a-b_c~d+e"_s, u"https://mail.example/mail/#search/rfc822msgid%3Aa%2Db%5Fc%7Ed%2Be"_s,
            u"message://%3Ca-b_c~d%2Be%3E"_s},
        // Letters of any script stay; other characters are encoded byte by byte.
        {u"é€1"_s, u"https://mail.example/mail/#search/rfc822msgid%3Aé%E2%82%AC1"_s,
            u"message://%3Cé%E2%82%AC1%3E"_s},
        {u"< > <"_s, std::nullopt, std::nullopt},
        {QString(), std::nullopt, std::nullopt},
        {u"a\xD800"_s, std::nullopt, std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.messageID.toStdString());
        EXPECT_EQ(gmailLink(r.messageID, u"mail.example"_s), r.gmail);
        EXPECT_EQ(appleMailLink(r.messageID), r.mail);
    }
}

} // namespace
} // namespace brevane::IMAPParse

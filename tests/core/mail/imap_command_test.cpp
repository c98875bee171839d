/*
 * Checks the text side of an IMAP client without a socket: commands are built as strings,
 * responses are fed in as bytes, and the results are compared. A command gets its tag from line(),
 * and taggedStatus() looks for that tag in the response to tell success from refusal. The scanner
 * answers the same question for a response still arriving; it keeps its position between calls, so
 * each call passes the whole buffer so far, not just the new bytes. The archive plan turns each
 * success or refusal into the next command until it reaches an outcome.
 */
#include "core/mail/imap_archive_plan.h"
#include "core/mail/imap_command.h"
#include "core/mail/imap_response_scanner.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(IMAPCommand, TagsAndLines)
{
    EXPECT_EQ(IMAPCommand::tag(1), u"M1"_s);
    EXPECT_EQ(IMAPCommand::tag(12), u"M12"_s);
    EXPECT_EQ(IMAPCommand::line(u"M2", IMAPCommand::selectInbox()), "M2 SELECT INBOX\r\n");
    EXPECT_EQ(IMAPCommand::continuationAnswer(), "\r\n");
    EXPECT_EQ(IMAPCommand::searchUnseen(), u"UID SEARCH UNSEEN"_s);
    EXPECT_EQ(IMAPCommand::listAll(), u"LIST \"\" \"*\""_s);
    EXPECT_EQ(IMAPCommand::logout(), u"LOGOUT"_s);
    EXPECT_EQ(IMAPCommand::markSeen(77), u"UID STORE 77 +FLAGS (\\Seen)"_s);
    // BODY.PEEK reads the headers without setting the \Seen flag, so looking at a message does not
    // mark it read. The UIDs keep the order they were given in.
    EXPECT_EQ(IMAPCommand::fetchHeaders({7, 3, 9}),
        u"UID FETCH 7,3,9 (UID BODY.PEEK[HEADER.FIELDS (FROM SUBJECT MESSAGE-ID AUTHENTICATION-RESULTS)])"_s);
}

TEST(IMAPCommand, QuotedStringsCannotEndTheCommand)
{
    // CR and LF are dropped, not escaped, because an IMAP quoted string cannot hold them. If they
    // passed through, the row with M9 LOGOUT would put a second command on the wire.
    const struct
    {
        QString value;
        QString quoted;
    } rows[] = {
        {u"plain"_s, u"\"plain\""_s},
        // Backslashes are doubled before quotes are escaped, so the added ones stay single.
        {u"a\"b\\c"_s, u"\"a\\\"b\\\\c\""_s},
        {u"\\\""_s, u"\"\\\\\\\"\""_s},
        {u"line\r\nbreak\n"_s, u"\"linebreak\""_s},
        {u"x\"\r\nM9 LOGOUT"_s, u"\"x\\\"M9 LOGOUT\""_s},
        {u"pässwörd"_s, u"\"pässwörd\""_s},
        {QString(), u"\"\""_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.value.toStdString());
        EXPECT_EQ(IMAPCommand::quoted(r.value), r.quoted);
        // Whatever the value, the command stays one line.
        const QByteArray line = IMAPCommand::line(u"M1", IMAPCommand::login(r.value, r.value));
        // The one LF and one CR are the line end that line() itself appends.
        EXPECT_EQ(line.count('\n'), 1);
        EXPECT_EQ(line.count('\r'), 1);
    }
    EXPECT_EQ(IMAPCommand::login(u"me@example.com", u"p\"w"), u"LOGIN \"me@example.com\" \"p\\\"w\""_s);
}

TEST(IMAPCommand, XOAuth2CarriesTheSaslStringInBase64)
{
    const QString command = IMAPCommand::authenticateXOAUTH2(u"me@gmail.com", u"ya29.token");
    ASSERT_TRUE(command.startsWith(u"AUTHENTICATE XOAUTH2 "_s));
    // The prefix checked above is 21 characters long, so sliced(21) leaves just the base64 text.
    // The expected literal is split after \x01 because the a of auth is a hex digit and would
    // otherwise become part of the escape.
    EXPECT_EQ(QByteArray::fromBase64(command.sliced(21).toLatin1()),
        QByteArray("user=me@gmail.com\x01"
                   "auth=Bearer ya29.token\x01\x01"));
    // A separator smuggled into either value cannot add a field.
    const QString smuggled = IMAPCommand::authenticateXOAUTH2(u"me\x01x=y",
        u"t\x01"
        "auth=z");
    // The \x01 bytes inside the values are removed and the text around them stays, so x=y merely
    // becomes part of the user name.
    EXPECT_EQ(QByteArray::fromBase64(smuggled.sliced(21).toLatin1()),
        QByteArray("user=mex=y\x01"
                   "auth=Bearer tauth=z\x01\x01"));
}

TEST(IMAPCommand, TaggedStatusEndsTheCommand)
{
    // Its second line looks like the end of command M2. The server announces a literal as {n}, and
    // the next n bytes are content, so this line must not count.
    const QByteArray literal = "Subject: x\r\nM2 OK fake\r\n";
    const struct
    {
        const char *name;
        QByteArray response;
        // No value means the command is still running and more must be read; NO and BAD both give
        // false. In the row that announces {100}, only 7 bytes have arrived, so M2 OK still
        // belongs to the literal and the command is not finished.
        std::optional<bool> status;
    } rows[] = {
        {"ok", "* 1 EXISTS\r\nM2 OK done\r\n", true},
        {"no", "M2 NO [AUTHENTICATIONFAILED] Invalid credentials\r\n", false},
        {"bad", "M2 BAD syntax\r\n", false},
        {"before its CR LF", "* SEARCH 1\r\nM2 OK", true},
        {"in pieces", "M2 O", std::nullopt},
        {"lower case", "M2 ok\r\n", std::nullopt},
        {"another tag", "M1 OK\r\nM21 OK\r\n", std::nullopt},
        {"untagged", "* OK still there\r\n", std::nullopt},
        {"first decides", "M2 NO x\r\nM2 OK y\r\n", false},
        {"multibyte cut at the end", "* 1 FETCH (UID 3 BODY[] {4}\r\n\xc3\xa9\xc3\xa9)\r\nM2 OK\r\n\xc3",
            true},
        {"tag inside a literal",
            "* 1 FETCH (UID 3 BODY[] {" + QByteArray::number(literal.size()) + "}\r\n" + literal,
            std::nullopt},
        {"literal then the real tag",
            "* 1 FETCH (UID 3 BODY[] {" + QByteArray::number(literal.size()) + "}\r\n" + literal
                + ")\r\nM2 NO real\r\n",
            false},
        {"literal not yet arrived", "* 1 FETCH (UID 3 BODY[] {100}\r\nM2 OK\r\n", std::nullopt},
        {"literal of parentheses and CR LF", "* 1 FETCH (UID 3 BODY[] {6}\r\n()\r\n)(\r\nM2 OK\r\n", true},
        {"empty", "", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IMAPCommand::taggedStatus(r.response, u"M2"), r.status);
    }
}

// A response arrives in reads cut anywhere: a CR apart from its LF, a literal across reads, a tag
// in pieces. Fed at every cut, and a byte at a time, the scanner answers as for the whole.
TEST(IMAPResponseScanner, AnyCutGivesTheSameAnswer)
{
    const QByteArray literal = "Subject: x\r\nM2 OK fake\r\n+ no\r\n";
    // Shapes that are easy to get wrong at a cut: lines inside a literal that look like a
    // completion or a continuation, a literal with nothing after it, one of zero bytes, and a
    // doubled CR before the LF.
    const QByteArray responses[] = {
        "* 1 EXISTS\r\nM2 OK done\r\n",
        "* 1 FETCH (UID 3 BODY[] {" + QByteArray::number(literal.size()) + "}\r\n" + literal
            + ")\r\nM2 NO real\r\n",
        "* 1 FETCH (UID 3 BODY[] {" + QByteArray::number(literal.size()) + "}\r\n" + literal,
        "* 1 FETCH (UID 3 BODY[] {0}\r\n)\r\n+ go on\r\nM2 OK\r\n",
        "* OK x\r\r\nM2 BAD y\r\n",
    };
    for (const QByteArray &response : responses) {
        SCOPED_TRACE(response.toStdString());
        IMAPResponseScanner whole("M2");
        whole.scan(response);
        for (qsizetype cut = 0; cut <= response.size(); ++cut) {
            IMAPResponseScanner pieces("M2");
            // The second call gets the full response again, not the remainder. The cuts at 0 and
            // at the full size also cover an empty first read and a second read that brings
            // nothing new.
            pieces.scan(response.first(cut));
            pieces.scan(response);
            EXPECT_EQ(pieces.status(), whole.status()) << "cut at " << cut;
        }
        IMAPResponseScanner bytes("M2");
        // One scanner sees every prefix in turn, so each byte is at some point the last one it
        // has.
        for (qsizetype size = 0; size <= response.size(); ++size)
            bytes.scan(response.first(size));
        EXPECT_EQ(bytes.status(), whole.status());
        EXPECT_EQ(bytes.sawContinuation(), whole.sawContinuation());
        // Ties the scanner to the one-shot function, so a change to the rules of one that the
        // other lacks shows up here.
        EXPECT_EQ(whole.status(), IMAPCommand::taggedStatus(response, u"M2"));
    }
}

TEST(IMAPResponseScanner, BoundsOnALineALiteralAndTheAnswer)
{
    using Problem = IMAPResponseScanner::Problem;
    // The bounds are for a line, a literal and the whole answer. A line is counted without its CR
    // LF: an asterisk, a blank and 22 digits make 24 and pass, 23 digits make 25 and fail.
    // Thirty-three lines of 5 bytes make 165, which is over 160.
    const IMAPResponseScanner::Limits limits {24, 40, 160};
    const QByteArray forty = QByteArray("1234567890").repeated(4);
    const struct
    {
        const char *name;
        QByteArray response;
        // A literal is judged by its announced length, so {41} fails before any of its bytes
        // arrive. Twenty nines do not fit into 64 bits and must be reported as too large, not wrap
        // round to a small number.
        Problem problem;
    } rows[] = {
        {"line at its bound", "* 1234567890123456789012\r\nM2 OK\r\n", Problem::none},
        {"line over", "* 12345678901234567890123\r\nM2 OK\r\n", Problem::lineTooLong},
        {"line over before its end arrived", "* 12345678901234567890123", Problem::lineTooLong},
        // Its content is no line, however long it runs without a line end.
        {"literal at its bound", "* {40}\r\n" + forty + "\r\nM2 OK\r\n", Problem::none},
        {"literal over, before its bytes", "* {41}\r\n", Problem::literalTooLarge},
        {"literal too large to count", "* {99999999999999999999}\r\n", Problem::literalTooLarge},
        {"answer over", QByteArray("* x\r\n").repeated(33) + "M2 OK\r\n", Problem::answerTooLarge},
        {"a completed answer ends the scan", "M2 OK\r\n* 12345678901234567890123", Problem::none},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        IMAPResponseScanner scanner("M2", limits);
        scanner.scan(r.response);
        EXPECT_EQ(scanner.problem(), r.problem);
        // A problem text exists exactly when there is a problem, so a caller can show it without a
        // case of its own for none.
        EXPECT_EQ(scanner.problemText().isEmpty(), r.problem == Problem::none);
    }
}

// 16 MB of FETCH lines and literals arriving 4 KiB at a time: looked at once, not again after
// every read (which would be some 32 GB of scanning).
TEST(IMAPResponseScanner, LongAnswersAreScannedInOnePass)
{
    // The 12 is the exact length of the subject line with its CR LF. A wrong length would make the
    // scanner take part of the next line as content, or content as a line.
    const QByteArray block = "* 1 FETCH (UID 7 BODY[] {12}\r\nSubject: x\r\n)\r\n";
    const QByteArray response = block.repeated(16 * 1024 * 1024 / block.size()) + "M2 OK\r\n";
    QElapsedTimer clock;
    clock.start();
    IMAPResponseScanner scanner("M2");
    QByteArray arrived;
    for (qsizetype at = 0; at < response.size() && !scanner.status(); at += 4096) {
        arrived += response.mid(at, 4096);
        scanner.scan(arrived);
    }
    EXPECT_EQ(scanner.status(), true);
    // The tag stands at the very end, so the loop has to take in everything; a smaller size would
    // mean that the scanner saw a completion too early.
    EXPECT_EQ(arrived.size(), response.size());
    EXPECT_LT(clock.elapsed(), 20000) << "generous for a sanitizer build on a loaded machine";
}

TEST(IMAPCommand, ContinuationRequests)
{
    // The plus sign has to be the first character of a line outside a literal, so a leading blank
    // or the three literal bytes "+ x" do not count. A line with a lone \xc3, which is not valid
    // UTF-8, is not taken as a request either.
    const struct
    {
        QByteArray response;
        bool continuation;
    } rows[] = {
        {"+ eyJzdGF0dXMiOiI0MDAifQ==\r\n", true},
        {"+\r\n", true},
        {"* OK x\r\n+ go", true},
        {"* OK x\r\n", false},
        {" + x\r\n", false},
        {"+ \xc3\r\n", false},
        {"* 1 FETCH (BODY[] {3}\r\n+ x)\r\n", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.response.toStdString());
        EXPECT_EQ(IMAPCommand::hasContinuation(r.response), r.continuation);
    }
}

TEST(IMAPCommand, FailureTextPicksTheRefusal)
{
    // A refusal is preferred to an OK line that follows it. Without one the last line that is not
    // blank is used, and if there is none either, a fixed text, so that the user still gets a
    // message.
    const struct
    {
        QString response;
        QString text;
    } rows[] = {
        {u"M2 NO [AUTHENTICATIONFAILED] Invalid credentials\r\n"_s,
            u"M2 NO [AUTHENTICATIONFAILED] Invalid credentials"_s},
        {u"* NO first\r\nM2 NO second\r\n* OK later\r\n"_s, u"M2 NO second"_s},
        {u"* BAD x \r\n  \r\n"_s, u"* BAD x"_s},
        {u"+ abc\r\nM2 NO\r\n"_s, u"M2 NO"_s},
        {u"* OK a\r\n* OK b"_s, u"* OK b"_s},
        {u"\r\n \r\n"_s, u"login failed"_s},
        {QString(), u"login failed"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.response.toStdString());
        EXPECT_EQ(IMAPCommand::failureText(r.response), r.text);
    }
}

TEST(IMAPCommand, ArchiveMailboxPrefersSpecialUse)
{
    using Choice = std::optional<IMAPCommand::ArchiveMailbox>;
    // The flag in the choice is true when the mailbox was found by its special-use attribute and
    // false when found by name. The \All mailbox wins although one named Archive is listed as
    // well. The name is matched in any letter case but returned as the server spelled it, since a
    // server may treat other spellings as another mailbox.
    const struct
    {
        QString listing;
        Choice choice;
    } rows[] = {
        {u"* LIST (\\All) \"/\" \"All Mail\"\r\n* LIST () \"/\" Archive\r\nM4 OK\r\n"_s,
            IMAPCommand::ArchiveMailbox {u"All Mail"_s, true}},
        {u"* LIST () \"/\" INBOX\r\n* LIST (\\HasNoChildren) \"/\" archive\r\nM4 OK\r\n"_s,
            IMAPCommand::ArchiveMailbox {u"archive"_s, false}},
        {u"* LIST () \"/\" INBOX\r\nM4 OK\r\n"_s, std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.listing.toStdString());
        EXPECT_EQ(IMAPCommand::archiveMailbox(r.listing), r.choice);
    }
}

TEST(IMAPArchivePlan, FallsBackWithoutEverExpungingTheMailbox)
{
    using Kind = IMAPArchivePlan::Step::Kind;
    // The mailbox name holds a quote, which must be escaped in the commands but shown plainly in
    // the texts for people.
    const QString move = u"UID MOVE 42 \"Ar\\\"chive\""_s;
    const QString copy = u"UID COPY 42 \"Ar\\\"chive\""_s;
    const QString flag = u"UID STORE 42 +FLAGS (\\Deleted)"_s;
    // UID EXPUNGE names the one message. A plain EXPUNGE would remove every message flagged
    // deleted in the mailbox, including those flagged by someone else.
    const QString expunge = u"UID EXPUNGE 42"_s;
    const struct
    {
        const char *name;
        // One answer for each command sent, in order: {false, true, true, false} means MOVE
        // refused, COPY and STORE accepted, EXPUNGE refused. A refused COPY ends the plan before
        // anything is flagged, so the original is never marked deleted without a copy. A refused
        // EXPUNGE is an outcome of its own, not a failure, because the copy exists by then.
        QList<bool> answers;
        QStringList commands;
        Kind outcome;
        QString text;
    } rows[] = {
        {"with MOVE", {true}, {move}, Kind::archived, {}},
        {"with UIDPLUS", {false, true, true, true}, {move, copy, flag, expunge}, Kind::archived, {}},
        {"without either", {false, true, true, false}, {move, copy, flag, expunge}, Kind::copiedOnly,
            u"copied 42 to Ar\"chive; the server cannot expunge one message, so the original stays flagged deleted"_s},
        {"copy refused", {false, false}, {move, copy}, Kind::failed, u"COPY to Ar\"chive failed"_s},
        {"flag refused", {false, true, false}, {move, copy, flag}, Kind::failed,
            u"could not flag 42 deleted after copying to Ar\"chive"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        IMAPArchivePlan plan(42, u"Ar\"chive"_s);
        IMAPArchivePlan::Step step = plan.start();
        QStringList sent;
        for (const bool ok : r.answers) {
            // Each answer belongs to a command that was sent, so a plan that ends before its
            // answers are used up stops the test here.
            ASSERT_EQ(step.kind, Kind::send);
            sent.append(step.command);
            step = plan.next(ok);
        }
        EXPECT_EQ(sent, r.commands);
        EXPECT_EQ(step.kind, r.outcome);
        EXPECT_EQ(step.text, r.text);
        // A finished plan sends nothing more, whatever it is told.
        EXPECT_EQ(plan.next(true), step);
        EXPECT_EQ(plan.next(false), step);
    }
}

} // namespace
} // namespace brevane

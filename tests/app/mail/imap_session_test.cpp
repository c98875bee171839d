/*
 * Tests IMAPSession from two sides. A real Dovecot shows, through its own log and message flags,
 * what a poll, a mark-seen or an archive did to the mailbox; a scripted TLS peer fixes the exact
 * bytes exchanged and plays refusals, split answers, silence and floods. The Dovecot is shared
 * between tests, so each adds a user with a name of its own. Commands are tagged M1, M2 and so on
 * within a session, which lets scripts answer a known tag and lets tests count commands with
 * tagCounter().
 */
#include "app/mail/imap_session.h"
#include "core/mail/imap_parse.h"
#include "tests/app/mail/dovecot_server.h"
#include "tests/app/mail/scripted_imap_server.h"
#include "tests/app/mail/test_ca.h"
#include "tests/fakes/log_capture.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using mailtest::DovecotServer;
using mailtest::FixtureMessage;
using mailtest::ScriptedIMAPServer;
using mailtest::TestCA;
using Kind = IMAPError::Kind;

// Session options that accept the test CA's certificates. The 15 s default only has to be longer
// than a healthy exchange; tests that measure a wait pass their own limit.
IMAPSession::Options trustingTestCA(std::chrono::milliseconds waitLimit = std::chrono::milliseconds(15000))
{
    return {waitLimit, {TestCA::shared().certificate()}};
}

// The number goes into both the subject and the Message-ID, as arg() fills every %1. Inboxes are
// filled from 1 upwards, so a message's number is also its UID. X-Other and the body are there to
// be found missing from what was fetched.
FixtureMessage message(int number, bool seen = false, bool deleted = false)
{
    return {QStringLiteral(
                "From: Ada <ada@example.test>\r\nSubject: Note %1\r\nMessage-ID: <note-%1@example.test>\r\n"
                "Authentication-Results: mx.example.test; dmarc=pass header.from=example.test\r\n"
                "X-Other: not fetched")
                .arg(number)
                .toUtf8(),
        "The body, which polling never downloads.\r\n", seen, deleted};
}

// The logout line Dovecot writes for `user` once its session ended (bounded wait: the server writes
// it just after answering LOGOUT).
QString logoutLine(const QString &user)
{
    // The user name is escaped because it becomes part of a pattern, and [^\n]* keeps the match
    // within one log line.
    const QRegularExpression line(QStringLiteral("imap\\(") + QRegularExpression::escape(user)
        + QStringLiteral("\\)[^\\n]*Disconnected: Logged out[^\\n]*"));
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(20)) {
        // The whole log is searched again each time and the first match wins, so a user name that
        // logged out twice would give the older line.
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(DovecotServer::shared().log()));
        if (match.hasMatch())
            return match.captured(0);
    }
    // Empty when the time ran out; the callers' checks for a count in the line then fail.
    return {};
}

// A session to the shared Dovecot, connected and logged in as `user`.
std::unique_ptr<IMAPSession> loggedIn(const QString &user, const QString &password)
{
    // Failures are reported with EXPECT, since a function that returns a value cannot use ASSERT.
    // The caller gets the session even when the login failed.
    auto session = std::make_unique<IMAPSession>(
        QStringLiteral("127.0.0.1"), DovecotServer::shared().port(), trustingTestCA());
    const IMAPStatus connected = session->connect();
    // error() is asked for only when the call failed; the empty string stands in for a success.
    EXPECT_TRUE(connected.ok()) << (connected.ok() ? QString() : connected.error().text).toStdString();
    const IMAPStatus login = session->login(user, password);
    EXPECT_TRUE(login.ok()) << (login.ok() ? QString() : login.error().text).toStdString() << "\n"
                            << DovecotServer::shared().log().toStdString();
    return session;
}

// --- Against Dovecot -------------------------------------------------------------------------------

TEST(IMAPSessionDovecot, PollReadsHeadersOnlyAndLeavesMailUnread)
{
    // A password with a quote, a backslash and a space goes on the wire quoted and escaped.
    const QString password = QStringLiteral("se\"cr\\et pass");
    DovecotServer::shared().addUser(QStringLiteral("poller"), password,
        {message(1, true), message(2), message(3)}, {QStringLiteral("Archive")});
    std::unique_ptr<IMAPSession> session = loggedIn(QStringLiteral("poller"), password);
    // Connecting sends no tagged command, so the login was M1 and the SELECT below is M2.
    EXPECT_EQ(session->tagCounter(), 1);

    const IMAPResult<IMAPSession::Reply> select = session->command(QStringLiteral("SELECT INBOX"));
    ASSERT_TRUE(select.ok());
    // Two levels of success: the result is ok when a complete answer arrived, and the reply's own
    // `ok` says whether its tagged line was OK. A NO is thus a good result holding a refused
    // reply.
    EXPECT_TRUE(select.value().ok);
    EXPECT_TRUE(select.value().response.contains("M2 OK"));
    const IMAPResult<IMAPSession::Reply> search = session->command(QStringLiteral("UID SEARCH UNSEEN"));
    ASSERT_TRUE(search.ok());
    EXPECT_EQ(IMAPParse::searchUIDs(QString::fromUtf8(search.value().response)), (QList<qint64> {2, 3}));

    // The UIDs are asked for as 3, 2 and come back as 2, 3.
    const auto fetched = session->fetchHeaders({3, 2});
    ASSERT_TRUE(fetched.ok());
    ASSERT_EQ(fetched.value().size(), 2);
    QList<qint64> uids;
    for (const IMAPParse::FetchedMessage &m : fetched.value()) {
        uids << m.uid;
        EXPECT_TRUE(m.headers.contains(QStringLiteral("Subject: Note %1").arg(m.uid)));
        EXPECT_TRUE(m.headers.contains(QStringLiteral("Authentication-Results:")));
        // Only chosen header fields are requested, so an unlisted one must not come along.
        EXPECT_FALSE(m.headers.contains(QStringLiteral("X-Other")));
        EXPECT_FALSE(m.headers.contains(QStringLiteral("body")));
    }
    EXPECT_EQ(uids, (QList<qint64> {2, 3}));
    EXPECT_TRUE(session->fetchHeaders({}).value().isEmpty());
    // Login, SELECT, SEARCH and one FETCH make four; the empty list added none.
    EXPECT_EQ(session->tagCounter(), 4) << "no UIDs: nothing sent";

    // Dovecot writes its header and body counts when the session logs out, so this has to come
    // before the log is read.
    const IMAPResult<IMAPSession::Reply> logout = session->command(QStringLiteral("LOGOUT"));
    ASSERT_TRUE(logout.ok());
    const QString logoutText = logoutLine(QStringLiteral("poller"));
    EXPECT_TRUE(logoutText.contains(QStringLiteral("hdr_count=2"))) << logoutText.toStdString();
    EXPECT_TRUE(logoutText.contains(QStringLiteral("body_count=0"))) << logoutText.toStdString();
    // A plain BODY[...] fetch sets \Seen on the server. Messages 2 and 3 still carry no flag after
    // their headers were read.
    EXPECT_EQ(DovecotServer::shared().flags(QStringLiteral("poller"), QStringLiteral("INBOX")),
        "uid=1 flags=\\Seen\nuid=2 flags=\nuid=3 flags=\n");
}

// A wrong password must come back as an auth error that carries the server's own tagged line, so
// that it can be told apart from a network fault.
TEST(IMAPSessionDovecot, RefusedPasswordReportsTheServersLine)
{
    DovecotServer::shared().addUser(QStringLiteral("refused"), QStringLiteral("right"), {});
    IMAPSession session(QStringLiteral("127.0.0.1"), DovecotServer::shared().port(), trustingTestCA());
    ASSERT_TRUE(session.connect().ok());
    const IMAPStatus login = session.login(QStringLiteral("refused"), QStringLiteral("wrong"));
    ASSERT_FALSE(login.ok());
    EXPECT_EQ(login.error().kind, Kind::auth);
    EXPECT_TRUE(login.error().text.startsWith(QStringLiteral("M1 NO [AUTHENTICATIONFAILED]")))
        << login.error().text.toStdString();
}

TEST(IMAPSessionDovecot, MarkSeenFlagsOnlyThatMessage)
{
    DovecotServer::shared().addUser(QStringLiteral("reader"), QStringLiteral("pw"), {message(1), message(2)});
    std::unique_ptr<IMAPSession> session = loggedIn(QStringLiteral("reader"), QStringLiteral("pw"));
    ASSERT_TRUE(session->command(QStringLiteral("SELECT INBOX")).ok());
    ASSERT_TRUE(session->markSeen(2).ok());
    (void)session->command(QStringLiteral("LOGOUT"));
    // Message 1 was left alone: the flag went to the UID given and not to the whole mailbox.
    EXPECT_EQ(DovecotServer::shared().flags(QStringLiteral("reader"), QStringLiteral("INBOX")),
        "uid=1 flags=\nuid=2 flags=\\Seen\n");
}

TEST(IMAPSessionDovecot, ArchiveIsOneMoveAndKeepsOtherDeletedMail)
{
    LogCapture log;
    // Message 1 was flagged deleted by someone else; archiving message 2 must not expunge it.
    DovecotServer::shared().addUser(QStringLiteral("archiver"), QStringLiteral("pw"),
        {message(1, true, true), message(2), message(3)},
        {QStringLiteral("Archive"), QStringLiteral("Work")});
    std::unique_ptr<IMAPSession> session = loggedIn(QStringLiteral("archiver"), QStringLiteral("pw"));
    ASSERT_TRUE(session->command(QStringLiteral("SELECT INBOX")).ok());
    // The folder is found by the server's SPECIAL-USE marking, as the log line confirms, and Work
    // is passed over.
    EXPECT_EQ(session->archiveMailbox(), QStringLiteral("Archive"));
    EXPECT_TRUE(log.contains(QStringLiteral("Brevane email: archive mailbox from SPECIAL-USE")));

    // Counted from here because finding the archive mailbox may have used commands of its own.
    const qint64 before = session->tagCounter();
    const IMAPResult<IMAPSession::Archived> archived = session->archive(2, QStringLiteral("Archive"));
    ASSERT_TRUE(archived.ok());
    EXPECT_EQ(archived.value(), IMAPSession::Archived::moved);
    EXPECT_EQ(session->tagCounter() - before, 1) << "one UID MOVE";
    (void)session->command(QStringLiteral("LOGOUT"));

    // Message 1 is still there with its \Deleted flag. A plain EXPUNGE would have removed it
    // together with message 2.
    EXPECT_EQ(DovecotServer::shared().flags(QStringLiteral("archiver"), QStringLiteral("INBOX")),
        "uid=1 flags=\\Deleted \\Seen\nuid=3 flags=\n");
    // The moved message gets UID 1 in its new mailbox and stays unread.
    EXPECT_EQ(DovecotServer::shared().flags(QStringLiteral("archiver"), QStringLiteral("Archive")),
        "uid=1 flags=\n");
}

// Without a SPECIAL-USE folder the session looks for one named Archive in any letter case and
// returns the server's spelling, here "archive". With neither it returns nothing.
TEST(IMAPSessionDovecot, ArchiveMailboxByNameOrNone)
{
    struct Case
    {
        const char *user;
        QStringList folders;
        std::optional<QString> mailbox;
        // Null when the case expects no particular log line.
        const char *logLine;
    };
    const Case cases[] = {
        {"lowercase", {QStringLiteral("archive")}, QStringLiteral("archive"),
            "Brevane email: no SPECIAL-USE advertised; using the existing folder named Archive"},
        {"nofolder", {QStringLiteral("Old")}, std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        LogCapture log;
        DovecotServer::shared().addUser(
            QString::fromUtf8(c.user), QStringLiteral("pw"), {message(1)}, c.folders);
        std::unique_ptr<IMAPSession> session = loggedIn(QString::fromUtf8(c.user), QStringLiteral("pw"));
        EXPECT_EQ(session->archiveMailbox(), c.mailbox);
        if (c.logLine) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << log.lines().join(u'\n').toStdString();
        }
        (void)session->command(QStringLiteral("LOGOUT"));
    }
}

// The cost of a poll must not grow with the mailbox. Of 10000 messages the first 8000 are read,
// which leaves 2000 unread, and only the newest ten of those are fetched.
TEST(IMAPSessionDovecot, BigMailboxPollIsFourCommandsOfHeaders)
{
    QList<FixtureMessage> inbox;
    inbox.reserve(10000);
    for (int i = 1; i <= 10000; ++i)
        inbox << message(i, i <= 8000);
    DovecotServer::shared().addUser(
        QStringLiteral("big"), QStringLiteral("pw"), inbox, {QStringLiteral("Archive")});

    std::unique_ptr<IMAPSession> session = loggedIn(QStringLiteral("big"), QStringLiteral("pw"));
    const qint64 afterLogin = session->tagCounter();
    ASSERT_TRUE(session->command(QStringLiteral("SELECT INBOX")).value().ok);
    const auto search = session->command(QStringLiteral("UID SEARCH UNSEEN"));
    ASSERT_TRUE(search.ok());
    const QList<qint64> unseen = IMAPParse::searchUIDs(QString::fromUtf8(search.value().response));
    ASSERT_EQ(unseen.size(), 2000);
    // mid(1990) leaves the last ten UIDs, 9991 to 10000, and a single FETCH asks for all of them.
    const auto fetched = session->fetchHeaders(unseen.mid(unseen.size() - 10));
    ASSERT_TRUE(fetched.ok());
    EXPECT_EQ(fetched.value().size(), 10);
    EXPECT_EQ(fetched.value().last().uid, 10000);
    ASSERT_TRUE(session->command(QStringLiteral("LOGOUT")).ok());
    // SELECT, SEARCH, FETCH and LOGOUT.
    EXPECT_EQ(session->tagCounter() - afterLogin, 4);
    const QString logoutText = logoutLine(QStringLiteral("big"));
    EXPECT_TRUE(logoutText.contains(QStringLiteral("hdr_count=10"))) << logoutText.toStdString();
    EXPECT_TRUE(logoutText.contains(QStringLiteral("body_count=0"))) << logoutText.toStdString();
}

// --- Against the scripted peer ---------------------------------------------------------------------

constexpr char kGreeting[] = "* OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2] ready\r\n";

// Both certificates must fail the handshake. The error is a network one that keeps the socket's
// own code, and the peer received no line, so no command went out before the certificate was
// checked.
TEST(IMAPSessionTLS, UntrustedOrMisnamedCertificateIsRefused)
{
    for (const char *certificate : {"elsewhere", "selfsigned"}) {
        SCOPED_TRACE(certificate);
        ScriptedIMAPServer server(QString::fromUtf8(certificate), {ScriptedIMAPServer::send(kGreeting)});
        IMAPSession session(QStringLiteral("127.0.0.1"), server.port(), trustingTestCA());
        const IMAPStatus connected = session.connect();
        ASSERT_FALSE(connected.ok());
        EXPECT_EQ(connected.error().kind, Kind::network);
        EXPECT_EQ(connected.error().socketError, QAbstractSocket::SslHandshakeFailedError);
        EXPECT_TRUE(server.received().isEmpty());
    }
}

TEST(IMAPSessionTLS, ResponsesCutAcrossReadsAreCollectedWhole)
{
    using S = ScriptedIMAPServer;
    // The header literal carries "café" whose "é" (C3 A9) is cut between two reads.
    const QByteArray literal = "Subject: caf\xC3\xA9\r\n\r\n";
    struct Case
    {
        const char *name;
        QList<S::Step> answer;
        QByteArray wholeResponse;
    };
    // Each answer arrives in two writes 150 ms apart. In the first case "M1 O" ends the first
    // write and must not pass for the tagged line. The literal is announced as 18, its length in
    // bytes, although it has only 17 characters.
    const Case cases[] = {
        {"tagged line split", {S::send("* 1 EXISTS\r\nM1 O"), S::pause(150), S::send("K done\r\n")},
            "* 1 EXISTS\r\nM1 OK done\r\n"},
        {"multibyte character split",
            {S::send("* 1 FETCH (UID 5 BODY[HEADER.FIELDS (SUBJECT)] {" + QByteArray::number(literal.size())
                 + "}\r\n" + literal.first(12)),
                S::pause(150), S::send(literal.sliced(12) + ")\r\nM1 OK FETCH completed\r\n")},
            "* 1 FETCH (UID 5 BODY[HEADER.FIELDS (SUBJECT)] {" + QByteArray::number(literal.size()) + "}\r\n"
                + literal + ")\r\nM1 OK FETCH completed\r\n"},
        {"tagged line in the literal's read",
            {S::send("* 1 FETCH (UID 5 BODY[HEADER.FIELDS (SUBJECT)] {" + QByteArray::number(literal.size())
                 + "}\r\n" + literal + ")\r\nM1 NO no"),
                S::pause(150), S::send(" luck\r\n")},
            "* 1 FETCH (UID 5 BODY[HEADER.FIELDS (SUBJECT)] {" + QByteArray::number(literal.size()) + "}\r\n"
                + literal + ")\r\nM1 NO no"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The answers can name M1 because NOOP is the first command after the greeting.
        QList<S::Step> script {S::send(kGreeting), S::expect()};
        script += c.answer;
        ScriptedIMAPServer server(QStringLiteral("loopback"), script);
        IMAPSession session(QStringLiteral("127.0.0.1"), server.port(), trustingTestCA());
        ASSERT_TRUE(session.connect().ok());
        const IMAPResult<IMAPSession::Reply> reply = session.command(QStringLiteral("NOOP"));
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply.value().response, c.wholeResponse);
        // A NO still gives a complete reply, with its `ok` false.
        EXPECT_EQ(reply.value().ok, c.wholeResponse.contains("M1 OK"));
    }
}

// A server that refuses XOAUTH2 first sends a continuation line and holds its tagged NO until the
// client has answered that line. The script therefore expects two lines from the client: the
// command and the empty answer.
TEST(IMAPSessionTLS, RefusedXOAUTH2AnswersTheContinuationOnce)
{
    using S = ScriptedIMAPServer;
    ScriptedIMAPServer server(QStringLiteral("loopback"),
        {S::send(kGreeting), S::expect(), S::send("+ eyJzdGF0dXMiOiI0MDEifQ==\r\n"), S::expect(),
            S::send("M1 NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)\r\n")});
    IMAPSession session(QStringLiteral("127.0.0.1"), server.port(), trustingTestCA());
    ASSERT_TRUE(session.connect().ok());
    const IMAPStatus auth =
        session.authenticateXOAUTH2(QStringLiteral("ada@example.test"), QStringLiteral("tok"));
    ASSERT_FALSE(auth.ok());
    EXPECT_EQ(auth.error().kind, Kind::auth);
    EXPECT_EQ(
        auth.error().text, QStringLiteral("M1 NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)"));
    // The peer must have finished its script before its list of received lines is complete.
    ASSERT_TRUE(server.waitUntilPlayed());
    const QList<QByteArray> lines = server.received();
    ASSERT_EQ(lines.size(), 2);
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the "a" of "auth" is one.
    EXPECT_EQ(lines[0],
        "M1 AUTHENTICATE XOAUTH2 "
            + QByteArray("user=ada@example.test\x01"
                         "auth=Bearer tok\x01\x01")
                  .toBase64());
    // Without this empty line the server would go on waiting for the client and the client for the
    // tagged answer.
    EXPECT_EQ(lines[1], "");
}

// Archiving tries UID MOVE, then UID COPY, STORE \Deleted and UID EXPUNGE. The last takes a UID,
// so other mail flagged deleted stays where it is.
TEST(IMAPSessionTLS, ArchiveFallsBackWithoutMoveAndNeverExpungesTheMailbox)
{
    using S = ScriptedIMAPServer;
    using Archived = IMAPSession::Archived;
    struct Case
    {
        const char *name;
        QList<QByteArray> answers; // to MOVE, COPY, STORE, UID EXPUNGE in turn
        // No value means that archive() must fail with the text in `failure`.
        std::optional<Archived> result;
        QString failure;
    };
    // Either BAD or NO to the MOVE leads on to the COPY. A refused COPY stops there, before the
    // original is flagged, so the message is never lost. If UID EXPUNGE is refused, the copy
    // exists and the original stays behind flagged deleted, which is reported as copiedOnly.
    const Case cases[] = {
        {"no MOVE, UIDPLUS", {"M1 BAD unknown", "M2 OK", "M3 OK", "M4 OK"}, Archived::moved, {}},
        {"neither", {"M1 BAD unknown", "M2 OK", "M3 OK", "M4 BAD unknown"}, Archived::copiedOnly, {}},
        {"copy refused", {"M1 NO no", "M2 NO over quota"}, std::nullopt,
            QStringLiteral("COPY to My \"Box\" failed")},
        {"flag refused", {"M1 NO no", "M2 OK", "M3 NO read-only"}, std::nullopt,
            QStringLiteral("could not flag 7 deleted after copying to My \"Box\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No SELECT is scripted: archive() works on whatever mailbox is selected, and its first
        // command is the MOVE itself.
        QList<S::Step> script {S::send(kGreeting)};
        for (const QByteArray &answer : c.answers)
            script << S::expect() << S::send(answer + "\r\n");
        ScriptedIMAPServer server(QStringLiteral("loopback"), script);
        IMAPSession session(QStringLiteral("127.0.0.1"), server.port(), trustingTestCA());
        ASSERT_TRUE(session.connect().ok());
        // The quotes in the mailbox name have to be escaped on the wire, while the error texts
        // show the name as given.
        const IMAPResult<IMAPSession::Archived> archived = session.archive(7, QStringLiteral("My \"Box\""));
        if (c.result) {
            ASSERT_TRUE(archived.ok());
            EXPECT_EQ(archived.value(), *c.result);
        } else {
            ASSERT_FALSE(archived.ok());
            EXPECT_EQ(archived.error().kind, Kind::badResponse);
            EXPECT_EQ(archived.error().text, c.failure);
        }
        ASSERT_TRUE(server.waitUntilPlayed());
        // The commands are cut to the number of scripted answers: the refused COPY, with two
        // answers, allows only M1 and M2.
        const QList<QByteArray> expected = QList<QByteArray> {"M1 UID MOVE 7 \"My \\\"Box\\\"\"",
            "M2 UID COPY 7 \"My \\\"Box\\\"\"", "M3 UID STORE 7 +FLAGS (\\Deleted)", "M4 UID EXPUNGE 7"}
                                               .first(c.answers.size());
        EXPECT_EQ(server.received(), expected) << "nothing after the last answer, and never a bare EXPUNGE";
    }
}

TEST(IMAPSessionTLS, WaitsEndAtTheirLimit)
{
    using S = ScriptedIMAPServer;
    // Long enough for a TLS handshake under the sanitizers on a loaded machine: the second
    // case connects within the same limit before the wait it measures.
    const std::chrono::milliseconds limit(1500);
    {
        SCOPED_TRACE("a greeting that never comes");
        // The handshake completes and then nothing is sent, so connect() is left waiting for the
        // greeting.
        ScriptedIMAPServer server(QStringLiteral("loopback"), {S::hold()});
        IMAPSession session(QStringLiteral("127.0.0.1"), server.port(), trustingTestCA(limit));
        QElapsedTimer clock;
        clock.start();
        const IMAPStatus connected = session.connect();
        ASSERT_FALSE(connected.ok());
        EXPECT_EQ(connected.error().kind, Kind::timeout);
        // The limit less 10 ms of slack for the timer; the upper bound leaves room for a slow
        // machine.
        EXPECT_GE(clock.elapsed(), 1490);
        EXPECT_LT(clock.elapsed(), 6000);
    }
    {
        SCOPED_TRACE("a command never answered");
        ScriptedIMAPServer server(QStringLiteral("loopback"), {S::send(kGreeting), S::hold()});
        IMAPSession session(QStringLiteral("127.0.0.1"), server.port(), trustingTestCA(limit));
        ASSERT_TRUE(session.connect().ok());
        // Started after connect(), so only the wait for the answer is measured.
        QElapsedTimer clock;
        clock.start();
        const IMAPResult<IMAPSession::Reply> reply = session.command(QStringLiteral("NOOP"));
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().kind, Kind::timeout);
        EXPECT_GE(clock.elapsed(), 1490);
        EXPECT_LT(clock.elapsed(), 6000);
    }
}

// A hostile server: a greeting without a line end, an answer or a line without end, a literal of
// 4 GiB, bytes that trickle for ever. Each read ends at its bound (or at the wall-clock limit, which
// counts whatever keeps arriving), with an error, long before memory or time run away.
TEST(IMAPSessionTLS, HostileAnswersEndAtTheirBound)
{
    using S = ScriptedIMAPServer;
    // It has no line end, so the line just keeps growing: 256 of these chunks make the 16777216
    // bytes that a line may have.
    const QByteArray filler(64 * 1024, 'x');
    QByteArray exists;
    // Every line is short and complete, so the line limit never applies and only the total can
    // stop it. One block is 4096 times 12, or 49152 bytes, and the 683rd block passes 33554432.
    for (int i = 0; i < 4096; ++i)
        exists += "* 1 EXISTS\r\n";
    const QString lineTooLong = QStringLiteral("a response line is longer than 16777216 bytes");
    struct Case
    {
        const char *name;
        QList<S::Step> script;
        Kind kind;
        QString text;
    };
    // 4294967296 is 2 to the 32nd, which would turn into 0 in a 32-bit number and pass for a small
    // literal. The trickle sends 17 bytes every 20 ms, about 1.3 kB within the limit, so no size
    // bound can end it.
    const Case cases[] = {
        {"greeting without a line end", {S::stream(filler)}, Kind::badResponse, lineTooLong},
        {"endless answer", {S::send(kGreeting), S::expect(), S::stream(exists)}, Kind::badResponse,
            QStringLiteral("the answer is larger than 33554432 bytes")},
        {"endless line", {S::send(kGreeting), S::expect(), S::send("* SEARCH 1"), S::stream(filler)},
            Kind::badResponse, lineTooLong},
        {"4 GiB literal",
            {S::send(kGreeting), S::expect(),
                S::send("* 1 FETCH (UID 5 BODY[HEADER.FIELDS (FROM)] {4294967296}\r\n"), S::stream(filler)},
            Kind::badResponse, QStringLiteral("a literal is larger than 1048576 bytes")},
        {"trickle", {S::send(kGreeting), S::expect(), S::stream("* OK still here\r\n", 20)}, Kind::timeout,
            {}},
    };
    const std::chrono::milliseconds limit(1500);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected kind tells which case must run into the time limit.
        const bool trickle = c.kind == Kind::timeout;
        ScriptedIMAPServer server(QStringLiteral("loopback"), c.script);
        // Only the trickle may end at the limit; the others must end at their bound well before.
        IMAPSession session(QStringLiteral("127.0.0.1"), server.port(),
            trustingTestCA(trickle ? limit : std::chrono::milliseconds(120000)));
        QElapsedTimer clock;
        clock.start();
        IMAPStatus status = session.connect();
        if (status.ok()) {
            // The handshake and the greeting are over, so the time starts again for the command
            // alone. The greeting case fails in connect() and keeps the first start.
            clock.restart();
            const IMAPResult<IMAPSession::Reply> reply = session.command(QStringLiteral("SELECT INBOX"));
            // Both ways of failing end up in one status, so the checks below serve the greeting
            // and the command cases alike.
            status = reply.ok() ? IMAPStatus(std::monostate {}) : IMAPStatus(reply.error());
        }
        const qint64 elapsed = clock.elapsed();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, c.kind);
        EXPECT_EQ(status.error().text, c.text);
        if (trickle) {
            EXPECT_GE(elapsed, limit.count() - 10);
            EXPECT_LT(elapsed, limit.count() + 5000) << "the limit counts while bytes keep coming";
        } else {
            EXPECT_LT(elapsed, 60000);
        }
        // Nothing near what the peer would have gone on to send.
        EXPECT_LT(server.streamed(), 256 * 1024 * 1024);
        session.stop();
    }
}

// stop() must end a read that is blocked in another thread at once, and leave the session unusable
// afterwards.
TEST(IMAPSessionTLS, StopFromAnotherThreadWakesABlockedRead)
{
    ScriptedIMAPServer server(QStringLiteral("loopback"), {ScriptedIMAPServer::hold()});
    IMAPSession session(QStringLiteral("127.0.0.1"), server.port(), trustingTestCA());
    std::atomic<qint64> returnedAt = 0;
    IMAPError failure;
    QElapsedTimer clock;
    clock.start();
    std::thread caller([&] {
        const IMAPStatus connected = session.connect();
        // Written by the calling thread and read only after the join, so it needs no lock; the
        // time stamp is an atomic.
        failure = connected.ok() ? IMAPError {} : connected.error();
        returnedAt = clock.nsecsElapsed();
    });
    // Once TLS is up, the peer holds without a greeting, so connect() has nothing left to do but
    // wait for one.
    ASSERT_TRUE(server.waitUntilEncrypted());
    QThread::msleep(50); // let the caller settle into its read of the greeting
    // Taken before stop(), so the difference covers the whole wake-up. It is in nanoseconds, and
    // dividing by 1000000 gives milliseconds.
    const qint64 stoppedAt = clock.nsecsElapsed();
    session.stop();
    caller.join();
    // The kind is closed and not timeout: the wait was cut short and did not run out.
    EXPECT_EQ(failure.kind, Kind::closed);
    // Far below the 15 s limit the read would otherwise have waited out, with room for a busy
    // machine to take its time scheduling the woken thread.
    EXPECT_LT((returnedAt - stoppedAt) / 1000000, 3000);
    EXPECT_EQ(session.command(QStringLiteral("NOOP")).error().kind, Kind::closed) << "stopped for good";
}

TEST(IMAPSessionTLS, ServerClosingAndUnusablePort)
{
    using S = ScriptedIMAPServer;
    {
        // BYE is untagged and does not answer NOOP, so the command is still open when the
        // connection goes away. The caller gets a closed error and not a refused reply.
        ScriptedIMAPServer server(QStringLiteral("loopback"),
            {S::send(kGreeting), S::expect(), S::send("* BYE going away\r\n"), S::close()});
        IMAPSession session(QStringLiteral("127.0.0.1"), server.port(), trustingTestCA());
        ASSERT_TRUE(session.connect().ok());
        const IMAPResult<IMAPSession::Reply> reply = session.command(QStringLiteral("NOOP"));
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().kind, Kind::closed);
    }
    // Port 0 is reported as a configuration error and not a network one, with a text that names
    // both the port and the host.
    IMAPSession session(QStringLiteral("mail.example.test"), 0, trustingTestCA());
    const IMAPStatus connected = session.connect();
    ASSERT_FALSE(connected.ok());
    EXPECT_EQ(connected.error().kind, Kind::config);
    EXPECT_EQ(connected.error().text, QStringLiteral("invalid IMAP port 0 for mail.example.test"));
}

} // namespace
} // namespace brevane

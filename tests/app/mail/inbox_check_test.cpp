#include "app/mail/inbox_check.h"
#include "core/mail/imap_parse.h"
#include "tests/app/mail/dovecot_server.h"
#include "tests/app/mail/scripted_imap_server.h"
#include "tests/app/mail/test_ca.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using mailtest::DovecotServer;
using mailtest::FixtureMessage;
using Outcome = NewMailTracker::Outcome;

FixtureMessage note(int number, bool seen)
{
    return {QStringLiteral("From: Ada <ada@example.test>\r\nSubject: Note %1").arg(number).toUtf8(),
        "Body.\r\n", seen};
}

// A session to the shared Dovecot, signed in as `user`; closed (LOGOUT) by the caller.
std::unique_ptr<IMAPSession> signedIn(const QString &user)
{
    auto session = std::make_unique<IMAPSession>(QStringLiteral("127.0.0.1"), DovecotServer::shared().port(),
        IMAPSession::Options {std::chrono::milliseconds(15000), {mailtest::TestCA::shared().certificate()}});
    EXPECT_TRUE(session->connect().ok());
    EXPECT_TRUE(session->login(user, QStringLiteral("pw")).ok());
    return session;
}

// The way every poll used to look: SELECT, then every unseen UID.
Outcome everyUnseen(const QString &user, NewMailTracker &tracker)
{
    std::unique_ptr<IMAPSession> session = signedIn(user);
    const auto selected = session->command(QStringLiteral("SELECT INBOX"));
    const auto searched = session->command(QStringLiteral("UID SEARCH UNSEEN"));
    EXPECT_TRUE(selected.ok() && searched.ok());
    (void)session->command(QStringLiteral("LOGOUT"));
    return tracker.observe(IMAPParse::selectStatus(QString::fromUtf8(selected.value().response)),
        IMAPParse::searchUIDs(QString::fromUtf8(searched.value().response)));
}

// A table of server states, each polled both ways against the real server and then polled again
// with nothing changed: asking only for what the tracker needs gives the very decisions of reading
// every unseen UID, and the poll where nothing changed receives under 1 KB, sign-in and sign-out
// included, with over 600 unread messages.
TEST(InboxCheck, DecidesAsEveryUnseenUIDWouldAndIdlePollsStaySmall)
{
    const QString user = QStringLiteral("tracked");
    QList<FixtureMessage> inbox;
    for (int i = 1; i <= 1000; ++i)
        inbox << note(i, i <= 400);
    DovecotServer &dovecot = DovecotServer::shared();
    dovecot.addUser(user, QStringLiteral("pw"), inbox);
    // `command` (one or two words), then the user, then `arguments`.
    const auto doveadm = [&](const QStringList &command, const QStringList &arguments) {
        (void)dovecot.doveadm(command + QStringList {QStringLiteral("-u"), user} + arguments);
    };
    const auto flag = [&](const char *change, int uid) {
        doveadm({QStringLiteral("flags"), QString::fromLatin1(change)},
            {QStringLiteral("\\Seen"), QStringLiteral("mailbox"), QStringLiteral("INBOX"),
                QStringLiteral("uid"), QString::number(uid)});
    };
    const auto deliver = [&](int number) { dovecot.deliver(user, note(number, false)); };

    const struct
    {
        const char *state;
        std::function<void()> change;
        Outcome outcome;
    } steps[] = {
        {"first poll", [] {}, Outcome::seeded(600)},
        {"a new unread message", [&] { deliver(1001); }, Outcome::fresh({1001})},
        {"a new message already read",
            [&] {
                deliver(1002);
                flag("add", 1002);
            },
            Outcome::fresh({})},
        // Above the mark, so new to a tracker that reads every unseen UID: the mailbox's change
        // counter, not UIDNEXT alone, tells the poll to look.
        {"which is then marked unread", [&] { flag("remove", 1002); }, Outcome::fresh({1002})},
        {"an old message marked unread", [&] { flag("remove", 1); }, Outcome::fresh({})},
        {"two new, one read before the poll",
            [&] {
                deliver(1003);
                deliver(1004);
                flag("add", 1003);
            },
            Outcome::fresh({1004})},
        // The range above the mark then names no message, and the server answers with its newest.
        {"the newest expunged",
            [&] {
                deliver(1005);
                doveadm({QStringLiteral("expunge")},
                    {QStringLiteral("mailbox"), QStringLiteral("INBOX"), QStringLiteral("uid"),
                        QStringLiteral("1005")});
            },
            Outcome::fresh({})},
        {"renumbered",
            [&] {
                doveadm({QStringLiteral("mailbox"), QStringLiteral("update")},
                    {QStringLiteral("--uid-validity"), QStringLiteral("4242"), QStringLiteral("INBOX")});
            },
            Outcome::reseeded(604)},
        {"new mail after the renumbering", [&] { deliver(1006); }, Outcome::fresh({1006})},
    };
    NewMailTracker before;
    NewMailTracker after;
    InboxCheck::Memory memory;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.state);
        step.change();
        for (const bool idle : {false, true}) {
            SCOPED_TRACE(idle ? "then nothing changed" : "the change");
            const Outcome expected = idle ? Outcome::fresh({}) : step.outcome;
            EXPECT_EQ(everyUnseen(user, before), expected);

            std::unique_ptr<IMAPSession> session = signedIn(user);
            const IMAPResult<InboxCheck::Result> checked = InboxCheck::run(*session, after, memory);
            ASSERT_TRUE(checked.ok()) << checked.error().text.toStdString();
            ASSERT_TRUE(session->command(QStringLiteral("LOGOUT")).ok());
            EXPECT_EQ(checked.value().outcome, expected);
            EXPECT_EQ(after, before);
            if (idle)
                EXPECT_LT(session->bytesReceived(), 1024);
        }
    }
}

// A server without CONDSTORE refuses HIGHESTMODSEQ in STATUS: that poll goes on through SELECT,
// and later ones ask STATUS without it and still stop there when UIDNEXT shows nothing new.
TEST(InboxCheck, WithoutCondstoreUIDNEXTAloneEndsAnIdlePoll)
{
    using S = mailtest::ScriptedIMAPServer;
    const QByteArray greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";
    const auto polled = [&](const QList<S::Step> &answers, NewMailTracker &tracker,
                            InboxCheck::Memory &memory) {
        QList<S::Step> script {S::send(greeting), S::expect(), S::send("M1 OK in\r\n")};
        script += answers;
        script << S::hold();
        S server(QStringLiteral("loopback"), script);
        IMAPSession session(QStringLiteral("127.0.0.1"), server.port(),
            {std::chrono::milliseconds(15000), {mailtest::TestCA::shared().certificate()}});
        EXPECT_TRUE(session.connect().ok());
        EXPECT_TRUE(session.login(QStringLiteral("u"), QStringLiteral("p")).ok());
        const IMAPResult<InboxCheck::Result> checked = InboxCheck::run(session, tracker, memory);
        EXPECT_TRUE(checked.ok());
        EXPECT_TRUE(server.waitUntilPlayed());
        session.stop();
        return std::pair(checked.ok() ? checked.value().outcome : Outcome {}, server.received());
    };
    NewMailTracker tracker;
    InboxCheck::Memory memory;
    const auto [seeded, first] =
        polled({S::expect(), S::send("M2 BAD unknown attribute\r\n"), S::expect(),
                   S::send("* OK [UIDVALIDITY 7] x\r\n* OK [UIDNEXT 10] x\r\nM3 OK\r\n"), S::expect(),
                   S::send("* SEARCH 3\r\nM4 OK\r\n")},
            tracker, memory);
    EXPECT_EQ(seeded, Outcome::seeded(1));
    EXPECT_EQ(first.value(1), "M2 STATUS INBOX (UIDNEXT UIDVALIDITY HIGHESTMODSEQ)");
    EXPECT_EQ(first.value(3), "M4 UID SEARCH UNSEEN");

    const auto [idle, second] = polled(
        {S::expect(), S::send("* STATUS INBOX (UIDNEXT 10 UIDVALIDITY 7)\r\nM2 OK\r\n")}, tracker, memory);
    EXPECT_EQ(idle, Outcome::fresh({}));
    EXPECT_EQ(second, (QList<QByteArray> {"M1 LOGIN \"u\" \"p\"", "M2 STATUS INBOX (UIDNEXT UIDVALIDITY)"}))
        << "nothing after STATUS";
}

} // namespace
} // namespace brevane

/*
 * Runs an email watcher through whole polls against a shared Dovecot server, a scripted IMAP
 * server and an HTTPS stub for the Gmail feed, and checks what it reports, logs and changes on the
 * server. A test calls configure, then makeWatcher, then start, in that order, because the watcher
 * is built from the account that configure stored. Time moves only through the manual scheduler,
 * so a tick is a minute without waiting. Results go from the watcher's own queue to the main queue
 * and into a list of reports, which each test empties between steps. The Dovecot instance and its
 * log are shared, so each test uses mailbox names of its own.
 */
#include "app/base/config_files.h"
#include "app/base/keychain.h"
#include "app/mail/email_watcher.h"
#include "app/mail/google_tokens.h"
#include "core/cards/bound_secret.h"
#include "core/mail/email_account.h"
#include "platform/dispatch/serial_queue.h"
#include "tests/app/mail/dovecot_server.h"
#include "tests/app/mail/https_stub.h"
#include "tests/app/mail/scripted_imap_server.h"
#include "tests/app/mail/test_ca.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using mailtest::DovecotServer;
using mailtest::FixtureMessage;
using mailtest::HttpsStub;
using mailtest::TestCA;

// Builds the header block a poll reads. With the default verdict the sender passes DMARC, so a
// test has to ask for "fail" to get an unverified sender.
FixtureMessage mail(const QString &from, const QString &subject, const QString &messageID = {},
    const QString &dmarc = QStringLiteral("pass"), bool seen = false)
{
    QString headers = QStringLiteral("From: ") + from + QStringLiteral("\r\nSubject: ") + subject;
    if (!messageID.isEmpty())
        headers += QStringLiteral("\r\nMessage-ID: ") + messageID;
    // The receiving server's verdict for the sender's own domain.
    const QString domain = from.section(u'@', -1).remove(u'>');
    headers += QStringLiteral("\r\nAuthentication-Results: mx.example.test; dmarc=") + dmarc
        + QStringLiteral(" header.from=") + domain;
    return {headers.toUtf8(), "The body, which polling never downloads.\r\n", seen};
}

// One record type for all the callbacks, so that a single list also keeps the order in which they
// arrived. Fields that a callback doesn't supply stay empty.
struct Report
{
    QString kind; // "new", "otp", "trouble", "recovered", "problem", "unwatched"
    // For "new" this is the sender and `second` the text; for "otp" it is the code and `second`
    // the sender; for "problem" it is the message to the user and `second` stays empty.
    QString first = {};
    QString second = {};
    std::optional<QString> link = std::nullopt;
    std::optional<QString> messageID = std::nullopt;
    std::optional<EmailRef> ref = std::nullopt;
    std::optional<EmailTrouble> trouble = std::nullopt;
};

// One watcher over a mailbox described in a temporary home's email.json, with its password in a fake
// keyring, its clock a manual scheduler, and every callback recorded.
class EmailWatcherTest : public ::testing::Test
{
protected:
    // Stop comes before the drain: callbacks already queued for the main thread capture this
    // fixture, so they have to be run off while it still exists.
    void TearDown() override
    {
        if (watcher)
            watcher->stop();
        drainMainQueue();
    }

    // Writes email.json and, if given, the password, then remembers the account for makeWatcher. A
    // failed ASSERT in here leaves only this helper; the calling test runs on.
    void configure(const EmailAccount &account, const QString &password, const QStringList &vips)
    {
        QDir().mkpath(ConfigFiles::directory());
        ASSERT_TRUE(ConfigFiles::writeJSON(EmailAccountStore::encode({account}, vips),
            ConfigFiles::directory() + QStringLiteral("/email.json"), std::weak_ptr<UserAlerts> {}));
        // A null password means "leave the keyring alone", so an item saved by an earlier call
        // stays there. The changed-server case depends on this, and the case without a server
        // never gets as far as asking for a destination.
        if (!password.isNull()) {
            // The secret is stored together with the host and port it was saved for. That pair is
            // what lets the watcher notice later that the file names another server.
            const QString destination =
                *BoundSecret::emailDestination(account.resolvedHost(), account.resolvedPort());
            ASSERT_TRUE(
                keychain.save(BoundSecret {password, destination}.encoded(), account.keychainAccount()));
        }
        m_account = account;
    }

    // Replaces any earlier watcher. `server` sends IMAP connections to a local port while the
    // account keeps its configured host, and `worker` stands in for the fixture's HTTP worker. The
    // feed host is read here, so a test must set it before the call.
    void makeWatcher(
        std::function<std::pair<QString, quint16>()> server = {}, GoogleHTTPWorker *worker = nullptr)
    {
        // The callbacks run while the main queue is drained, which happens on the test's own
        // thread, so the list of reports needs no lock.
        EmailWatcher::Callbacks callbacks {
            .onNew =
                [this](const QString &sender, const QString &text, const std::optional<QString> &link,
                    const std::optional<QString> &messageID, const std::optional<EmailRef> &ref) {
                    reports.append({"new", sender, text, link, messageID, ref});
                },
            .onOTP =
                [this](const QString &code, const QString &from) {
                    reports.append({"otp", code, from});
                },
            .onTrouble =
                [this](EmailTrouble trouble) { reports.append({.kind = "trouble", .trouble = trouble}); },
            .onRecovered = [this] { reports.append({"recovered"}); },
            .onActionProblem =
                [this](const QString &text) {
                    reports.append({"problem", text});
                },
            .onUnwatched = [this] { reports.append({"unwatched"}); },
        };
        // The new watcher is built before the old one is destroyed, so both exist for a moment.
        // Tests that build a second one stop the first beforehand, which keeps its callbacks out
        // of the new one's reports.
        watcher = std::make_unique<EmailWatcher>(m_account.id, std::move(callbacks),
            EmailWatcher::Services {
                .keychain = keychain,
                .scheduler = scheduler,
                .googleTokens = nullptr,
                .http = worker ? worker : &http,
                .gmailWebHost = feedHost,
                .imap = {std::chrono::milliseconds(15000), {TestCA::shared().certificate()}},
                .imapServerForTesting = server,
            },
            std::make_unique<SerialQueue>(QStringLiteral("com.brevane.email.imap")));
    }

    // Starts the watcher; its first poll (when the configuration is ready) has run on return.
    void start()
    {
        watcher->start();
        // Both queues are emptied here and once more in settle, so work that a main-queue callback
        // hands back to the watcher's queue is finished too before start returns.
        watcher->waitForQueueForTesting();
        drainMainQueue();
        settle();
    }
    // One 60 s tick and the poll it queues.
    void tick()
    {
        scheduler.advance(EmailWatcher::kPollInterval);
        settle();
    }
    // The watcher's queue goes first because its work posts the callbacks to the main queue. The
    // other way round, the reports of the latest poll would still be waiting on return.
    void settle()
    {
        watcher->waitForQueueForTesting();
        drainMainQueue();
    }
    // Leaves the list empty, so the next check sees only what has arrived since. Some tests call
    // it just to discard the report of the first success.
    QList<Report> takeReports() { return std::exchange(reports, {}); }

    TempHome home;
    ManualScheduler scheduler;
    LogCapture log;
    // Held apart from the keychain so that a test can make reads fail behind it.
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    Keychain keychain {secrets};
    GoogleHTTPWorker http {std::chrono::milliseconds(20000), {TestCA::shared().certificate()}};
    // The reserved .invalid domain never resolves, so a test that doesn't name a stub can't reach
    // a real feed.
    QString feedHost = QStringLiteral("mail.google.invalid");
    // Declared after the keychain, scheduler and HTTP worker, so it is destroyed before them. The
    // reports below it go even earlier, which is one more reason for TearDown to stop it first.
    std::unique_ptr<EmailWatcher> watcher;
    QList<Report> reports;

private:
    EmailAccount m_account;
};

// A password mailbox on the local Dovecot. The id is "acct-" plus the user name, so message
// references in the tests read like acct-seeder.
EmailAccount localMailbox(const QString &user)
{
    return {QStringLiteral("acct-") + user, user, EmailProvider::custom, false, QStringLiteral("127.0.0.1"),
        DovecotServer::shared().port()};
}

// The login lines Dovecot has written for `user`, read once there are at least `atLeast` of them.
// The server writes a session's line as it closes, after the client already has its answer, so a
// count read at once can miss the newest; the cap only bounds a wait for lines that are coming.
int loginsOf(const QString &user, int atLeast = 0)
{
    // The name is escaped because addresses contain dots, the closing bracket keeps one name from
    // matching a longer one, and excluding line breaks keeps a match within one log line.
    const QRegularExpression line(
        QStringLiteral("imap-login: [^\\n]*user=<") + QRegularExpression::escape(user) + QStringLiteral(">"));
    const auto count = [&] { return int(QString::fromUtf8(DovecotServer::shared().log()).count(line)); };
    // With the default of 0 the loop never runs and the count is whatever the log holds now. That
    // suits checks that nothing was added, where there is no line to wait for.
    for (QDeadlineTimer deadline(20000); count() < atLeast && !deadline.hasExpired();)
        QThread::msleep(10);
    // After a timeout this is the smaller number actually found, so the caller's expectation fails
    // with a real count.
    return count();
}

TEST_F(EmailWatcherTest, FirstPollSeedsThenNewVIPMailAndCodesAreReported)
{
    DovecotServer &dovecot = DovecotServer::shared();
    QList<FixtureMessage> old;
    // All 2,000 come from a VIP domain and pass DMARC, so any of them would be reported if the
    // first poll treated existing mail as new.
    for (int i = 0; i < 2000; ++i)
        old.append(mail(QStringLiteral("Ann <ann@vip.test>"), QStringLiteral("Old %1").arg(i)));
    dovecot.addUser(QStringLiteral("seeder"), QStringLiteral("pw"), old);
    configure(localMailbox(QStringLiteral("seeder")), QStringLiteral("pw"), {QStringLiteral("vip.test")});
    makeWatcher();
    start();
    EXPECT_EQ(takeReports().size(), 1) << "only the first success, nothing for 2,000 old unread messages";
    EXPECT_TRUE(
        log.contains(QStringLiteral("Brevane email: IMAP transport active (2000 existing unread seeded)")));

    // The old messages hold UIDs 1 to 2000, so the five delivered here get 2001 to 2005 in this
    // order, which the reference and the log lines below rely on. The subject is an encoded word
    // whose bytes C3 A9 are "é".
    dovecot.deliver(QStringLiteral("seeder"),
        mail(QStringLiteral("\"Ann Lee\" <ann@vip.test>"), QStringLiteral("=?UTF-8?Q?Caf=C3=A9?= tonight"),
            QStringLiteral("<m1@vip.test>")));
    // The sender is no VIP, yet a code is reported: codes don't depend on the VIP list.
    dovecot.deliver(QStringLiteral("seeder"),
        mail(QStringLiteral("no-reply@bank.test"), QStringLiteral("Your code is 482913")));
    dovecot.deliver(QStringLiteral("seeder"),
        mail(QStringLiteral("ann@vip.test"), QStringLiteral("Code 551234"), {}, QStringLiteral("fail")));
    // The same failed verdict as the message before, but with no code in the subject, so nothing
    // is left to report.
    dovecot.deliver(QStringLiteral("seeder"),
        mail(QStringLiteral("ann@vip.test"), QStringLiteral("Spoofed"), {}, QStringLiteral("fail")));
    dovecot.deliver(
        QStringLiteral("seeder"), mail(QStringLiteral("bob@other.test"), QStringLiteral("Hello")));
    tick();
    // Five messages, three reports: the VIP mail and the two codes. The spoofed message and Bob's
    // leave only a log line.
    const QList<Report> got = takeReports();
    ASSERT_EQ(got.size(), 3) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(got[0].kind, "new");
    EXPECT_EQ(got[0].first, "Ann Lee");
    EXPECT_EQ(got[0].second, "Café tonight");
    EXPECT_EQ(got[0].link, std::nullopt) << "only Gmail mail gets a web link";
    EXPECT_EQ(got[0].messageID, "<m1@vip.test>");
    EXPECT_EQ(got[0].ref, (EmailRef {QStringLiteral("acct-seeder"), 2001}));
    EXPECT_EQ(got[1].kind, "otp");
    EXPECT_EQ(got[1].first, "482913");
    EXPECT_EQ(got[1].second, "no-reply@bank.test");
    EXPECT_EQ(got[2].kind, "otp");
    EXPECT_EQ(got[2].second, "ann@vip.test (unverified)")
        << "a DMARC failure keeps the code, not the VIP standing";
    EXPECT_TRUE(
        log.contains(QStringLiteral("Brevane email: VIP match failed DMARC (imap uid 2004), skipped")));
    EXPECT_TRUE(log.contains(QStringLiteral("Brevane email: new mail (imap uid 2005) — not a VIP, skipped")));

    // The same sender and subject again within ten minutes is not reported twice.
    dovecot.deliver(QStringLiteral("seeder"),
        mail(QStringLiteral("ann@vip.test"), QStringLiteral("=?UTF-8?Q?Caf=C3=A9?= tonight")));
    // This is one minute after the first report. The repeat has neither the display name nor the
    // Message-ID of the original, so the match can't depend on those.
    tick();
    EXPECT_TRUE(takeReports().isEmpty());

    // Each subject is different, so the rule against repeats drops none of them and only the limit
    // per poll is tested.
    for (int i = 0; i < 15; ++i)
        dovecot.deliver(QStringLiteral("seeder"),
            mail(QStringLiteral("ann@vip.test"), QStringLiteral("Burst %1").arg(i)));
    tick();
    const QList<Report> burst = takeReports();
    ASSERT_EQ(burst.size(), 10) << "only the ten newest of fifteen new messages are fetched";
    // Fifteen less the ten newest leaves out Burst 0 to 4. What remains is reported oldest first.
    EXPECT_EQ(burst.first().second, "Burst 5");
    EXPECT_EQ(burst.last().second, "Burst 14");
    EXPECT_EQ(
        dovecot.flags(QStringLiteral("seeder"), QStringLiteral("INBOX")).find("\\Seen"), std::string::npos)
        << "polling leaves every message unread";
}

// A refused login starts a back-off of 30 minutes. The polls inside it count as failures of the
// same kind without contacting the server, so the trouble surfaces on the third poll after a
// single refusal.
TEST_F(EmailWatcherTest, WrongPasswordSurfacesOnTheThirdPollWithoutAskingTheServerAgain)
{
    DovecotServer::shared().addUser(QStringLiteral("wrongpw"), QStringLiteral("right"), {});
    configure(localMailbox(QStringLiteral("wrongpw")), QStringLiteral("wrong"), {QStringLiteral("vip.test")});
    makeWatcher();
    // Taken before the first poll, so that the wait below knows how many lines mean that the
    // refused login has been logged.
    const int before = loginsOf(QStringLiteral("wrongpw"));
    start();
    EXPECT_TRUE(takeReports().isEmpty());
    // Becomes the exact baseline for the rest of the test; every later check compares with it.
    const int logins = loginsOf(QStringLiteral("wrongpw"), before + 1);
    EXPECT_GE(logins, before + 1);
    tick();
    EXPECT_TRUE(takeReports().isEmpty());
    tick();
    const QList<Report> surfaced = takeReports();
    ASSERT_EQ(surfaced.size(), 1);
    EXPECT_EQ(surfaced[0].trouble, EmailTrouble::authRejected);
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_TRUE(takeReports().isEmpty()) << "once per streak";
    EXPECT_EQ(loginsOf(QStringLiteral("wrongpw")), logins) << "no server contact during the back-off";

    // Poll by poll up to 30 minutes after the refusal (7 polls so far).
    for (int i = 7; i < 29; ++i)
        tick();
    EXPECT_EQ(loginsOf(QStringLiteral("wrongpw")), logins);
    // Minute 30: the back-off is over and this poll logs in again.
    tick();
    EXPECT_EQ(loginsOf(QStringLiteral("wrongpw"), logins + 1), logins + 1)
        << "IMAP is tried again after 30 minutes, once";
    EXPECT_TRUE(log.contains(QStringLiteral("Brevane email: retrying IMAP after the backoff window")));
}

// An unreachable server is given five failed polls before the user hears of it, against three for
// a refused password. It also starts no back-off, so the first poll after the restart already
// succeeds.
TEST_F(EmailWatcherTest, AStoppedServerSurfacesAfterFiveFailuresAndRecovers)
{
    DovecotServer &dovecot = DovecotServer::shared();
    dovecot.addUser(QStringLiteral("flaky"), QStringLiteral("pw"), {});
    configure(localMailbox(QStringLiteral("flaky")), QStringLiteral("pw"), {});
    makeWatcher();
    start();
    ASSERT_EQ(takeReports().size(), 1);

    dovecot.stop();
    // Four failures, one below the limit; the next tick makes the fifth.
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_TRUE(takeReports().isEmpty());
    tick();
    const QList<Report> surfaced = takeReports();
    ASSERT_EQ(surfaced.size(), 1);
    EXPECT_EQ(surfaced[0].trouble, EmailTrouble::unreachable);

    // The same watcher carries on with the port from its configuration, so the server has to
    // return there. The tests after this one need the shared server running as well.
    dovecot.start();
    tick();
    const QList<Report> back = takeReports();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].kind, "recovered");
    EXPECT_TRUE(log.contains(QStringLiteral("Brevane email: reachable again")));
}

// Each of these configurations ends in exactly one report. "unwatched" means there is nothing set
// up to watch, while "trouble" carries a reason the user can act on.
TEST_F(EmailWatcherTest, ConfigurationsThatCannotBeWatched)
{
    struct Case
    {
        const char *name;
        EmailAccount account;
        QString password;
        QString kind;
        std::optional<EmailTrouble> trouble;
    };
    // Each case lacks one thing. The blank address comes with a password, so the missing address
    // alone decides the result, and the last case has a custom provider with no host.
    const Case cases[] = {
        {"no password", localMailbox(QStringLiteral("nopw")), QString(), "unwatched", std::nullopt},
        {"no address", {QStringLiteral("blank"), QString(), EmailProvider::icloud}, QStringLiteral("pw"),
            "unwatched", std::nullopt},
        {"no server", {QStringLiteral("nohost"), QStringLiteral("a@b.test"), EmailProvider::custom},
            QString(), "trouble", EmailTrouble::noServer},
    };
    for (const Case &c : cases) {
        QFile::remove(ConfigFiles::directory() + QStringLiteral("/email.json"));
        configure(c.account, c.password, {});
        makeWatcher();
        start();
        const QList<Report> got = takeReports();
        ASSERT_EQ(got.size(), 1) << c.name;
        EXPECT_EQ(got[0].kind, c.kind) << c.name;
        EXPECT_EQ(got[0].trouble, c.trouble) << c.name;
        EXPECT_FALSE(watcher->isPollingForTesting()) << c.name;
        // Stopped before the next round replaces it, so nothing from this case can land in the
        // next one's reports.
        watcher->stop();
    }

    // A password bound to the server the file named before is never sent to the new one.
    EmailAccount moved = localMailbox(QStringLiteral("moved"));
    configure(moved, QStringLiteral("pw"), {});
    moved.customHost = QStringLiteral("localhost");
    // The null password leaves the item from the first call in the keyring, still bound to the old
    // host.
    configure(moved, QString(), {});
    makeWatcher();
    start();
    const QList<Report> got = takeReports();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].trouble, EmailTrouble::serverChanged);

    // A keyring that refuses the read: the mailbox is not checked, and the log names the refusal.
    watcher->stop();
    secrets->failReadsWith(SecretStatus::locked);
    configure(localMailbox(QStringLiteral("locked")), QString(), {});
    makeWatcher();
    start();
    const QList<Report> denied = takeReports();
    ASSERT_EQ(denied.size(), 1);
    // A refused read is told apart from an absent password, which the first case above reports as
    // "unwatched".
    EXPECT_EQ(denied[0].trouble, EmailTrouble::keychainDenied);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Brevane email: the keyring refused the saved password (status locked)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Brevane email: watcher off, keychainDenied")));
}

// The fixture passes no token source, so a mailbox set to sign in with Google can't get an access
// token. That counts as an unreachable server, with its limit of five, and doesn't open the way to
// the password feed.
TEST_F(EmailWatcherTest, AGoogleMailboxWithoutATokenCountsAsUnreachableAndNeverReadsTheFeed)
{
    DovecotServer::shared().addUser(QStringLiteral("me@gmail.test"), QStringLiteral("pw"), {});
    configure(
        {QStringLiteral("g"), QStringLiteral("me@gmail.test"), EmailProvider::gmail, true}, QString(), {});
    HttpsStub feed;
    feedHost = QStringLiteral("127.0.0.1:%1").arg(feed.url(QString()).port());
    // A Gmail account has its own server name, so the override is what keeps IMAP on the local
    // Dovecot.
    makeWatcher([] { return std::pair(QStringLiteral("127.0.0.1"), DovecotServer::shared().port()); });
    start();
    // The poll in start and these three make four failures; the tick after the check is the fifth.
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_TRUE(takeReports().isEmpty());
    tick();
    const QList<Report> surfaced = takeReports();
    ASSERT_EQ(surfaced.size(), 1) << "five failures: a token that cannot be had is no refused password";
    EXPECT_EQ(surfaced[0].trouble, EmailTrouble::unreachable);
    EXPECT_TRUE(feed.requests().isEmpty());
}

TEST_F(EmailWatcherTest, NoCallbackArrivesAfterStop)
{
    DovecotServer &dovecot = DovecotServer::shared();
    dovecot.addUser(QStringLiteral("stopper"), QStringLiteral("pw"), {});
    configure(localMailbox(QStringLiteral("stopper")), QStringLiteral("pw"), {QStringLiteral("vip.test")});
    makeWatcher();
    start();
    takeReports();
    dovecot.deliver(QStringLiteral("stopper"), mail(QStringLiteral("ann@vip.test"), QStringLiteral("Late")));
    // Advanced by hand instead of with tick, which would drain the main queue and deliver the very
    // report this test wants to catch in transit.
    scheduler.advance(EmailWatcher::kPollInterval);
    watcher->waitForQueueForTesting(); // the report is queued to the main thread, not yet delivered
    watcher->stop();
    // Runs the block queued before stop. It must find the watcher stopped and call nothing.
    drainMainQueue();
    EXPECT_TRUE(takeReports().isEmpty());
    scheduler.advance(EmailWatcher::kPollInterval * 3);
    EXPECT_EQ(scheduler.pendingCount(), 0) << "no tick after stop";
}

// Actions run on the watcher's queue like polls do, so one settle waits for all those queued
// before it. The test covers success, a reference to another account, a failed command and a
// mailbox with no archive folder.
TEST_F(EmailWatcherTest, ActionsMarkReadAndArchiveOnTheServer)
{
    DovecotServer &dovecot = DovecotServer::shared();
    // UIDs 1 and 2 are ordinary messages. UID 3 is already flagged seen and deleted, and shows
    // whether archiving UID 2 also expunges messages it wasn't asked about.
    dovecot.addUser(QStringLiteral("actor"), QStringLiteral("pw"),
        {mail(QStringLiteral("a@x.test"), QStringLiteral("one")),
            mail(QStringLiteral("a@x.test"), QStringLiteral("two")),
            {mail(QStringLiteral("a@x.test"), QStringLiteral("gone")).headers, "x\r\n", true, true}},
        {QStringLiteral("Archive")});
    dovecot.addUser(QStringLiteral("noarchive"), QStringLiteral("pw"),
        {mail(QStringLiteral("a@x.test"), QStringLiteral("one"))});
    configure(localMailbox(QStringLiteral("actor")), QStringLiteral("pw"), {});
    makeWatcher();
    start();
    takeReports();

    watcher->perform(QStringLiteral("mark read"), [](IMAPSession &session) { return session.markSeen(1); });
    watcher->archive(EmailRef {QStringLiteral("acct-actor"), 2});
    // The account id doesn't match this watcher's, so the request is dropped with a log line and
    // no report. Without that check it would act on UID 1 of the wrong mailbox.
    watcher->archive(EmailRef {QStringLiteral("another"), 1});
    settle();
    EXPECT_TRUE(takeReports().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Brevane email: mark read ok")));
    EXPECT_TRUE(log.contains(QStringLiteral("Brevane email: archive ok")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Brevane email: refusing archive for another account's message (routing bug)")));
    EXPECT_EQ(dovecot.flags(QStringLiteral("actor"), QStringLiteral("INBOX")),
        "uid=1 flags=\\Seen\nuid=3 flags=\\Deleted \\Seen\n")
        << "the archived message left the inbox; another message flagged deleted stays";
    // The moved message gets a new UID in the other folder, 1 instead of 2, and carries the seen
    // flag: archiving also marks it read.
    EXPECT_EQ(dovecot.flags(QStringLiteral("actor"), QStringLiteral("Archive")), "uid=1 flags=\\Seen\n");

    // No message has UID 99. The one report below belongs to the archive action, so this one shows
    // the user nothing.
    watcher->perform(QStringLiteral("mark read"), [](IMAPSession &session) { return session.markSeen(99); });
    // Returns an error without using the session, which tests the reporting of a failed action
    // without having to make the server fail.
    watcher->perform(QStringLiteral("archive"), [](IMAPSession &) -> IMAPStatus {
        return IMAPError {IMAPError::Kind::badResponse, QStringLiteral("MOVE failed")};
    });
    settle();
    const QList<Report> failed = takeReports();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].second, QString());
    // The error's own text, "MOVE failed", doesn't reach the user.
    EXPECT_EQ(failed[0].first, "Couldn't archive that message. The mail server didn't complete the request.");

    watcher->stop();
    configure(localMailbox(QStringLiteral("noarchive")), QStringLiteral("pw"), {});
    makeWatcher();
    start();
    takeReports();
    watcher->archive(EmailRef {QStringLiteral("acct-noarchive"), 1});
    settle();
    const QList<Report> marked = takeReports();
    ASSERT_EQ(marked.size(), 1);
    EXPECT_EQ(marked[0].first, "Marked read. This mailbox has no Archive folder, so nothing was moved.");
    // With nowhere to move it, the message is marked read and keeps its place and UID in the
    // inbox.
    EXPECT_EQ(dovecot.flags(QStringLiteral("noarchive"), QStringLiteral("INBOX")), "uid=1 flags=\\Seen\n");
}

// The watcher may move its last seen UID forward only after the headers have been fetched. If it
// did so after the search, a failed fetch would lose those messages for good.
TEST_F(EmailWatcherTest, MessagesOfAFailedHeaderFetchAreReadByTheNextPoll)
{
    using S = mailtest::ScriptedIMAPServer;
    // The capabilities come with the greeting, so the client needn't ask for them and LOGIN is its
    // first command, tagged M1. The tags in the script count on that.
    const QByteArray greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";
    // One poll's session: LOGIN, STATUS, SELECT, UID SEARCH, then `fetch`, then LOGOUT.
    const auto poll = [&](const QByteArray &uidNext, const QByteArray &unseen, const QList<S::Step> &fetch) {
        // Each expect takes one client line and each send answers it. The replies repeat the
        // client's tags M1 to M4, so a command added to the poll would put the script out of step.
        QList<S::Step> script {S::send(greeting), S::expect(), S::send("M1 OK logged in\r\n"), S::expect(),
            S::send("* STATUS INBOX (UIDNEXT " + uidNext + " UIDVALIDITY 7)\r\nM2 OK status\r\n"),
            S::expect(),
            S::send("* OK [UIDVALIDITY 7] ok\r\n* OK [UIDNEXT " + uidNext + "] ok\r\nM3 OK selected\r\n"),
            S::expect(), S::send("* SEARCH " + unseen + "\r\nM4 OK searched\r\n")};
        script += fetch;
        // Without a fetch LOGOUT is the fifth command and is answered as M5; with one it is the
        // sixth, M6.
        script +=
            {S::expect(), S::send("* BYE\r\nM" + QByteArray::number(fetch.isEmpty() ? 5 : 6) + " OK\r\n")};
        return std::make_unique<S>(QStringLiteral("loopback"), script);
    };
    const auto block = [](int uid, const char *subject) {
        const QByteArray headers = QByteArray("From: ann@vip.test\r\nSubject: ") + subject
            + "\r\nAuthentication-Results: mx.test; dmarc=pass header.from=vip.test\r\n\r\n";
        // The number in braces is the byte length of the literal after it. It is computed from the
        // headers, since a wrong count would make the client misread everything that follows.
        return "* " + QByteArray::number(uid) + " FETCH (UID " + QByteArray::number(uid)
            + " BODY[HEADER.FIELDS (FROM SUBJECT MESSAGE-ID AUTHENTICATION-RESULTS)] {"
            + QByteArray::number(headers.size()) + "}\r\n" + headers + ")\r\n";
    };
    // The seeding poll: UID 1 is unread and the next UID is 2, so the last seen UID becomes 1 and
    // nothing is fetched.
    std::unique_ptr<S> server = poll("2", "1", {});
    // Atomic because the watcher can ask for the address away from the test's thread while the
    // test sets the next port.
    std::atomic<quint16> port = server->port();
    // Port 993 is never dialled, as the override supplies the real one. It stays fixed while the
    // scripted ports change, so the saved password keeps matching its destination.
    configure({QStringLiteral("s"), QStringLiteral("ann@self.test"), EmailProvider::custom, false,
                  QStringLiteral("127.0.0.1"), 993},
        QStringLiteral("pw"), {QStringLiteral("vip.test")});
    makeWatcher([&port] { return std::pair(QStringLiteral("127.0.0.1"), quint16(port)); });
    start();
    ASSERT_EQ(takeReports().size(), 1) << "seeded";

    // The next UID is now 4, so 2 and 3 are new, but the server turns down the FETCH.
    server = poll("4", "1 2 3", {S::expect(), S::send("M5 NO [UNAVAILABLE] try later\r\n")});
    port = server->port();
    tick();
    // A single failed poll is far below the five that surface, so it shows only in the log.
    EXPECT_TRUE(takeReports().isEmpty());
    EXPECT_TRUE(
        log.contains(QStringLiteral("Brevane email: IMAP poll failed (badResponse(\"FETCH failed\"))")))
        << log.lines().join(u'\n').toStdString();

    server = poll(
        "4", "1 2 3", {S::expect(), S::send(block(2, "First") + block(3, "Second") + "M5 OK fetched\r\n")});
    port = server->port();
    tick();
    const QList<Report> got = takeReports();
    ASSERT_EQ(got.size(), 2) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(got[0].second, "First");
    EXPECT_EQ(got[1].second, "Second");
    // Index 4 is the fifth command. The scripted search answer lists UID 1 as well, so asking for
    // 2,3 shows that the client itself leaves out what it has already passed.
    EXPECT_TRUE(server->received().value(4).startsWith("M5 UID FETCH 2,3 "))
        << server->received().value(4).toStdString();
    EXPECT_EQ(server->received().value(1), "M2 STATUS INBOX (UIDNEXT UIDVALIDITY HIGHESTMODSEQ)");
    EXPECT_EQ(server->received().value(3), "M4 UID SEARCH UNSEEN UID 2:*") << "only above the last UID seen";
}

// The Gmail feed, played by an HTTPS stub, for a Gmail mailbox whose IMAP refuses the password.
class EmailFeedTest : public EmailWatcherTest
{
protected:
    // Prepares the watcher but doesn't start it, since each test first decides what the feed
    // answers. The Dovecot password differs from the configured one, so IMAP is refused and the
    // poll falls back to the feed.
    void SetUp() override
    {
        feedHost = QStringLiteral("127.0.0.1:%1").arg(stub.url(QString()).port());
        DovecotServer::shared().addUser(QStringLiteral("feeder@gmail.test"), QStringLiteral("other"), {});
        const EmailAccount gmail {
            QStringLiteral("g"), QStringLiteral("feeder@gmail.test"), EmailProvider::gmail};
        configure(gmail, QStringLiteral("abcd efgh ijkl mnop"), {QStringLiteral("vip.test")});
        makeWatcher([] { return std::pair(QStringLiteral("127.0.0.1"), DovecotServer::shared().port()); });
    }

    // Replaces the answer for requests from now on. Status and body are captured by value because
    // the responder runs after this call has returned.
    void setFeed(int status, QByteArray body)
    {
        stub.setResponder([status, body](const HttpsStub::Request &) {
            return HttpsStub::Response {status, body};
        });
    }
    // The texts go into the XML as they are, so the caller has to pass them already escaped.
    static QByteArray entry(
        const char *email, const char *name, const char *title, const char *summary, const char *id)
    {
        return QByteArray("<entry><title>") + title + "</title><summary>" + summary
            + "</summary><link rel=\"alternate\" href=\"https://mail.test/?a=1&amp;b=" + id + "\"/><id>" + id
            + "</id><author><name>" + name + "</name><email>" + email + "</email></author></entry>";
    }
    static QByteArray feed(const QByteArray &entries)
    {
        return "<?xml version=\"1.0\"?><feed version=\"0.3\"><title>Inbox</title>" + entries + "</feed>";
    }

    HttpsStub stub;
};

TEST_F(EmailFeedTest, AFirstReadPrimesAndLaterVIPEntriesAreReported)
{
    const QByteArray three = entry("ann@vip.test", "Ann", "One", "s1", "t1")
        + entry("ann@vip.test", "Ann", "Two", "", "t2") + entry("ann@vip.test", "Ann", "Three", "s3", "t3");
    setFeed(200, feed(three));
    const int before = loginsOf(QStringLiteral("feeder@gmail.test"));
    start();
    // The feed request runs outside the watcher's queue, so one settle can't wait for it. The loop
    // settles repeatedly until the answer has been processed.
    ASSERT_TRUE(waitUntil(
        [&] {
            settle();
            return log.contains(QStringLiteral("Brevane email: reachable again")) || !reports.isEmpty();
        },
        20000));
    EXPECT_EQ(stub.requests().size(), 1);
    EXPECT_EQ(stub.requests()[0].target, "/mail/feed/atom");
    EXPECT_EQ(stub.requests()[0].authorization,
        "Basic " + QByteArray("feeder@gmail.test:abcdefghijklmnop").toBase64())
        << "Gmail's grouped app password goes without its spaces";
    const QList<Report> first = takeReports();
    ASSERT_EQ(first.size(), 1) << "the first read only records what it lists";
    EXPECT_EQ(first[0].kind, "recovered");

    // The new entry is put first and the three known ones stay in the list, so only an id not
    // recorded earlier may be reported. Its title is escaped twice: reading the XML leaves
    // &lt;b&gt;, and decoding that gives <b>.
    setFeed(200, feed(entry("ann@vip.test", "Ann", "Four &amp;lt;b&amp;gt;", "s4", "t4") + three));
    const int logins = loginsOf(QStringLiteral("feeder@gmail.test"), before + 1);
    tick();
    ASSERT_TRUE(waitUntil(
        [&] {
            settle();
            return !reports.isEmpty();
        },
        20000));
    EXPECT_EQ(loginsOf(QStringLiteral("feeder@gmail.test")), logins) << "IMAP waits out its back-off";
    const QList<Report> fourth = takeReports();
    ASSERT_EQ(fourth.size(), 1);
    EXPECT_EQ(fourth[0].kind, "new");
    EXPECT_EQ(fourth[0].first, "Ann");
    // Title and summary are joined by a line break.
    EXPECT_EQ(fourth[0].second, "Four <b>\ns4");
    EXPECT_EQ(fourth[0].link, "https://mail.test/?a=1&b=t4");
    // A feed entry has no IMAP UID, so there is no message that an archive action could refer to.
    EXPECT_EQ(fourth[0].ref, std::nullopt);
}

// The first poll gets a web page, the second a 401, and the third asks nobody because IMAP and the
// feed are both in their back-off. All three count in one streak.
TEST_F(EmailFeedTest, APageThatIsNoFeedAndRefusalsCountAsFailures)
{
    // A sign-in page answered with 200 is no successful poll.
    setFeed(200, "<!DOCTYPE html><html><body>Sign in to continue</body></html>");
    start();
    ASSERT_TRUE(waitUntil(
        [&] {
            settle();
            return log.contains(QStringLiteral(
                "Brevane email: the feed answer is not an Atom feed (a sign-in or network login page?)"));
        },
        20000));
    // The log line can appear before callbacks posted after it, so one more round makes the check
    // for no reports meaningful.
    settle();
    EXPECT_TRUE(takeReports().isEmpty()) << "no recovery for a page that is not the feed";

    setFeed(401, "");
    tick();
    ASSERT_TRUE(waitUntil(
        [&] {
            settle();
            return log.contains(QStringLiteral(
                "Brevane email: feed returned HTTP 401 (app password wrong, or Google blocked feed access)"));
        },
        20000));
    settle();
    EXPECT_TRUE(takeReports().isEmpty());
    // Taken after the 401, so it stays the expected number for both remaining polls.
    const qsizetype asked = stub.requests().size();
    tick();
    const QList<Report> surfaced = takeReports();
    ASSERT_EQ(surfaced.size(), 1) << "the third credential failure in a row surfaces";
    EXPECT_EQ(surfaced[0].trouble, EmailTrouble::authRejected);
    tick();
    EXPECT_EQ(stub.requests().size(), asked) << "the feed is not asked during its own back-off";
}

// Two clocks are at work: the ticks are simulated and take no time, while the request's 4 seconds
// are real. That is how a poll a minute later can still meet the earlier request.
TEST_F(EmailFeedTest, ASlowFeedHasOneRequestAtATimeEndedAtItsDeadline)
{
    // Generous enough that the second poll comes while the first request still waits, on a busy machine.
    GoogleHTTPWorker patient(std::chrono::milliseconds(4000), {TestCA::shared().certificate()});
    // The watcher from SetUp was never started; it is dropped in favour of one that uses the
    // worker with the shorter deadline.
    watcher.reset();
    makeWatcher(
        [] { return std::pair(QStringLiteral("127.0.0.1"), DovecotServer::shared().port()); }, &patient);
    stub.setResponder([](const HttpsStub::Request &) { return HttpsStub::Response {200, {}, {}, true}; });
    start();
    // The request must have reached the stub before the next tick, or there might be nothing
    // running for the second poll to find.
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }, 20000));
    tick();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Brevane email: the previous feed request is still running, not starting another")));
    EXPECT_EQ(stub.requests().size(), 1);

    ASSERT_TRUE(waitUntil(
        [&] {
            settle();
            return log.contains(QStringLiteral("Brevane email: badResponse(\"request timed out\")"));
        },
        20000))
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return stub.openConnections() == 0; }, 10000)) << "aborted, not left open";
    // The timed-out request must no longer count as running, or this poll would skip the feed as
    // the second one did.
    tick();
    EXPECT_TRUE(waitUntil([&] { return stub.requests().size() == 2; }, 20000)) << "the next poll asks again";
    // The third request is still unanswered here. The worker is local to this test, so the watcher
    // is stopped before it goes out of scope.
    watcher->stop();
    EXPECT_TRUE(waitUntil([&] { return stub.openConnections() == 0; }, 10000)) << "stop cancels it";
}

} // namespace
} // namespace brevane

/*
 * Runs a real MailFeature and CardsFeature against a shared local Dovecot, with a hand-driven
 * clock, a fake keyring and a temporary home. A typical test configures accounts, runs a launch
 * step by name, changes the mailbox, advances the clock by a poll interval, settles the watchers,
 * then reads the card model, the recorded codes and the log. Button and settings notifications
 * have an effect once "registerObservers" has run, and watchers exist once "startEngines" has.
 * Dovecot outlives a single test, so the tests that need mailboxes add users under names of their
 * own. The card-rule tests reuse the fixture but call MailCards directly.
 */
#include "app/base/app_context.h"
#include "app/base/config_files.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/mail/email_store.h"
#include "app/mail/google_service_settings.h"
#include "app/mail/google_tokens.h"
#include "app/mail/mail_cards.h"
#include "app/mail/mail_feature.h"
#include "core/cards/bound_secret.h"
#include "core/mail/imap_parse_headers.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/app/mail/dovecot_server.h"
#include "tests/app/mail/https_stub.h"
#include "tests/app/mail/test_ca.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using mailtest::DovecotServer;
using mailtest::FixtureMessage;
using mailtest::HttpsStub;
using namespace Qt::StringLiterals;
using mailtest::TestCA;

// Logged when the watchers are started and again on a reload, so counting this line for a given
// number of accounts counts the rebuilds.
const QString kRunning = QStringLiteral("Brevane email: %1 account watcher(s) running");

// The id is derived from the user, so "cards" becomes "acct-cards", which is the accountID the
// button notifications must carry. Host and port are given explicitly because a custom provider
// has no server of its own and Dovecot's port is known only at run time.
EmailAccount dovecotMailbox(const QString &user)
{
    return {QStringLiteral("acct-") + user, user, EmailProvider::custom, false, QStringLiteral("127.0.0.1"),
        DovecotServer::shared().port()};
}

// The mail feature over a temporary home and a fake keyring, with the card model of a real cards
// feature; codes are recorded instead of carded.
class MailFeatureTest : public ::testing::Test
{
protected:
    // Order matters: the keyring and the endpoint settings are in place before either feature is
    // built, and the cards feature exists before the mail feature that is handed a reference to
    // it.
    MailFeatureTest()
    {
        context.keychain = std::make_unique<Keychain>(std::make_shared<FakeSecretStore>());
        // Google's endpoints are never reached from a test: nothing listens on port 1 of the loopback.
        defaults.setValue(
            GoogleServiceSettings::kTokenEndpointKey, QStringLiteral("https://127.0.0.1:1/token"));
        defaults.setValue(
            GoogleServiceSettings::kRevokeEndpointKey, QStringLiteral("https://127.0.0.1:1/revoke"));
        cards = std::make_unique<CardsFeature>(context);
        feature = std::make_unique<MailFeature>(
            context, *cards,
            [this](const QString &code, const QString &from) { codes.append(code + u' ' + from); },
            MailFeature::Options {
                .imap = {std::chrono::milliseconds(15000), {TestCA::shared().certificate()}}});
        // Pins the answer to whether message: links can be opened, so a card's link does not
        // depend on the desktop the tests run on.
        feature->mailCards().messageLinksOpen = [] { return false; };
    }
    // The feature goes first, by hand: members are destroyed in reverse order, so `codes` would
    // otherwise be gone while the feature's callback could still append to it. Draining afterwards
    // runs what is still queued for the main thread while the context and the cards are alive.
    ~MailFeatureTest() override
    {
        feature.reset();
        drainMainQueue();
    }

    // Runs the launch steps with this name, skipping one that has no function. A name that matches
    // nothing is passed over silently, so a misspelt step shows up in the test's later
    // expectations and not here.
    void run(const QString &step)
    {
        for (const LaunchStep &each : feature->launchSteps())
            if (each.name == step && each.run)
                each.run();
    }
    // Puts accounts on disk and passwords in the keyring before loading the store, so that
    // everything a watcher needs is there once the accounts are known. A failed ASSERT here leaves
    // this helper but not the calling test, which carries on.
    void configure(const QList<EmailAccount> &accounts, const QStringList &vips)
    {
        QDir().mkpath(ConfigFiles::directory());
        ASSERT_TRUE(ConfigFiles::writeJSON(EmailAccountStore::encode(accounts, vips),
            ConfigFiles::directory() + QStringLiteral("/email.json"), std::weak_ptr<UserAlerts> {}));
        for (const EmailAccount &account : accounts) {
            // The password is stored together with the host and port it belongs to; one bound to
            // another server is refused as serverChanged. The optional is dereferenced unchecked,
            // so each account passed in must resolve to a destination, the one with a blank
            // address included.
            const QString destination =
                *BoundSecret::emailDestination(account.resolvedHost(), account.resolvedPort());
            ASSERT_TRUE(context.keychain->save(
                BoundSecret {QStringLiteral("pw"), destination}.encoded(), account.keychainAccount()));
        }
        // Loading finishes asynchronously, so the wait keeps a test from starting the engines with
        // an empty store.
        feature->emailStore().load();
        ASSERT_TRUE(waitUntil([&] { return !feature->emailStore().loading(); }));
    }
    // Waits for each watcher's queue, then runs what the watchers posted to the main queue. The
    // second round is for work that those main-queue callbacks hand back to a watcher: it is
    // finished and delivered there. A longer chain would need more rounds or another call.
    void settleWatchers()
    {
        for (int round = 0; round < 2; ++round) {
            for (const std::unique_ptr<EmailWatcher> &watcher : feature->watchers())
                watcher->waitForQueueForTesting();
            drainMainQueue();
        }
    }

    // Declaration order is construction order: `home` comes before `defaults`, whose file path
    // uses it, and the scheduler, defaults and notifications come before the context built from
    // them.
    TempHome home;
    ManualScheduler scheduler;
    UserDefaults defaults {home.path() + "/defaults.json"};
    NotificationCenter notifications;
    AppContext context {scheduler, defaults, notifications};
    LogCapture log;
    std::unique_ptr<CardsFeature> cards;
    std::unique_ptr<MailFeature> feature;
    QStringList codes;
};

TEST_F(MailFeatureTest, AVIPMailInDovecotBecomesACardWhoseButtonsActOnTheServer)
{
    DovecotServer &dovecot = DovecotServer::shared();
    dovecot.addUser(QStringLiteral("cards"), QStringLiteral("pw"), {}, {QStringLiteral("Archive")});
    dovecot.addUser(QStringLiteral("second"), QStringLiteral("pw"), {});
    // Three accounts are configured but two watchers are expected, since the third has an address
    // of nothing but whitespace.
    configure({dovecotMailbox(QStringLiteral("cards")), dovecotMailbox(QStringLiteral("second")),
                  {QStringLiteral("blank"), QStringLiteral(" \t")}},
        {QStringLiteral("ann@vip.test")});
    run(QStringLiteral("registerObservers"));
    run(QStringLiteral("startEngines"));
    ASSERT_EQ(feature->watchers().size(), 2) << "no watcher for a mailbox without an address";
    EXPECT_TRUE(log.contains(kRunning.arg(2)));
    settleWatchers();
    EXPECT_FALSE(cards->model().current()) << "the first poll only seeds";

    // Delivered after the seeding poll, so both mails count as new. The first sender is on the VIP
    // list and leads to a card; the second is not, but its subject carries a code, which goes to
    // the code callback instead.
    dovecot.deliver(QStringLiteral("cards"),
        {"From: Ann Lee <ann@vip.test>\r\nSubject: Dinner at eight\r\nMessage-ID: <d8@vip.test>\r\n"
         "Authentication-Results: mx.test; dmarc=pass header.from=vip.test"});
    dovecot.deliver(QStringLiteral("second"), {"From: bank@bank.test\r\nSubject: Your code is 123456"});
    // The clock moves only when told to, so one interval makes the next poll of both watchers due
    // without any real waiting.
    scheduler.advance(EmailWatcher::kPollInterval);
    settleWatchers();
    const std::optional<ActivityItem> &card = cards->model().current();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, "Ann Lee");
    EXPECT_EQ(card->message, "Dinner at eight");
    EXPECT_EQ(card->symbol, "envelope.fill");
    EXPECT_TRUE(card->persistent);
    EXPECT_EQ(card->holdPolicy, HoldPolicy::vip);
    EXPECT_TRUE(card->emphasized);
    EXPECT_EQ(card->sound, CardSound::vip);
    // The account id and the UID, 1 for the first message in a fresh mailbox, are the pair the
    // card's buttons send back to name the message on the server.
    EXPECT_EQ(card->emailRef, (EmailRef {QStringLiteral("acct-cards"), 1}));
    EXPECT_EQ(card->viaLabel, "cards") << "two mailboxes: the card names its own";
    EXPECT_EQ(card->openURL, std::nullopt) << "no web link and nothing here opens message: links";
    EXPECT_EQ(codes, QStringList {QStringLiteral("123456 bank@bank.test")});

    // The card's buttons, as the card views post them.
    notifications.post(QString::fromLatin1(kEmailMarkReadNotification),
        {{QStringLiteral("uid"), QStringLiteral("1")},
            {QStringLiteral("accountID"), QStringLiteral("acct-cards")}});
    // Here the UID has the right type but the account is unknown, so the two posts are turned down
    // for different reasons and the message must stay unflagged.
    notifications.post(QString::fromLatin1(kEmailArchiveNotification),
        {{QStringLiteral("uid"), QVariant::fromValue<qint64>(1)},
            {QStringLiteral("accountID"), QStringLiteral("gone")}});
    settleWatchers();
    EXPECT_EQ(dovecot.flags(QStringLiteral("cards"), QStringLiteral("INBOX")), "uid=1 flags=\n")
        << "a uid that is text is ignored";
    EXPECT_TRUE(log.contains(
        QStringLiteral("Brevane email: card action for an account that is no longer configured; ignoring")));
    // Exactly one line, from the archive post: the post with the text UID names a configured
    // account and must not be reported as an unknown one.
    EXPECT_EQ(log.count(QStringLiteral(
                  "Brevane email: card action for an account that is no longer configured; ignoring")),
        1);

    // The same request as the ignored one, except that the UID is now a 64-bit integer; that alone
    // makes it act on the server.
    notifications.post(QString::fromLatin1(kEmailMarkReadNotification),
        {{QStringLiteral("uid"), QVariant::fromValue<qint64>(1)},
            {QStringLiteral("accountID"), QStringLiteral("acct-cards")}});
    settleWatchers();
    EXPECT_EQ(dovecot.flags(QStringLiteral("cards"), QStringLiteral("INBOX")), "uid=1 flags=\\Seen\n");
    notifications.post(QString::fromLatin1(kEmailArchiveNotification),
        {{QStringLiteral("uid"), QVariant::fromValue<qint64>(1)},
            {QStringLiteral("accountID"), QStringLiteral("acct-cards")}});
    settleWatchers();
    EXPECT_EQ(dovecot.flags(QStringLiteral("cards"), QStringLiteral("INBOX")), "");
    // UIDs belong to a mailbox, so uid=1 is the message's number as the first one in Archive, not
    // its INBOX number carried over. The \Seen flag set before the move must survive it.
    EXPECT_EQ(dovecot.flags(QStringLiteral("cards"), QStringLiteral("Archive")), "uid=1 flags=\\Seen\n");
}

// The poll made at start succeeds, so the failures are counted from zero once the server stops.
// Four failed polls must stay quiet and seven must have produced a card, which puts the threshold
// at the fifth, sixth or seventh.
TEST_F(MailFeatureTest, AServerThatStaysDownGivesOnePausedCardAndThenEmailIsBack)
{
    DovecotServer &dovecot = DovecotServer::shared();
    dovecot.addUser(QStringLiteral("down"), QStringLiteral("pw"), {});
    configure({dovecotMailbox(QStringLiteral("down"))}, {});
    run(QStringLiteral("startEngines"));
    settleWatchers();
    const auto poll = [&] {
        scheduler.advance(EmailWatcher::kPollInterval);
        settleWatchers();
    };

    dovecot.stop();
    for (int i = 0; i < 4; ++i)
        poll();
    EXPECT_FALSE(cards->model().current());
    for (int i = 0; i < 3; ++i)
        poll();
    ASSERT_TRUE(cards->model().current());
    EXPECT_EQ(cards->model().current()->title, "Email VIPs are paused");
    EXPECT_EQ(cards->model().current()->message,
        "No answer from the mail server for down. Brevane keeps retrying. Your texts, and any other "
        "mailboxes, "
        "are unaffected.");
    EXPECT_EQ(cards->model().queuedCount(), 0) << "one card, however long it stays down";

    // The watcher still holds the port it was configured with, so recovery relies on the server
    // coming back on the same one. Restarting also returns the shared server to the tests that
    // follow. One good poll is enough to swap the paused card for the notice.
    dovecot.start();
    poll();
    ASSERT_TRUE(cards->model().current());
    EXPECT_EQ(cards->model().current()->title, "Email is back");
    EXPECT_EQ(cards->model().current()->message, "Brevane reconnected to down.");
    EXPECT_EQ(cards->model().queuedCount(), 0) << "the paused card went";
    EXPECT_FALSE(feature->mailCards().hasTroubleCard(dovecotMailbox(QStringLiteral("down")).id));
}

// Both sides of the engine start are covered: before it, a change notification must not create
// watchers even after a full second; after it, a burst of notifications must lead to a single
// rebuild.
TEST_F(MailFeatureTest, SavesInABurstGiveOneReloadHalfASecondAfterTheLast)
{
    DovecotServer::shared().addUser(QStringLiteral("reload"), QStringLiteral("pw"), {});
    configure({dovecotMailbox(QStringLiteral("reload"))}, {});
    run(QStringLiteral("registerObservers"));
    EXPECT_TRUE(feature->watchers().empty()) << "nothing runs before the engines start";
    notifications.post(QString::fromLatin1(kEmailChangedNotification));
    scheduler.advance(1);
    EXPECT_TRUE(feature->watchers().empty());
    run(QStringLiteral("startEngines"));
    ASSERT_EQ(feature->watchers().size(), 1);
    // Kept for its address alone. The reload replaces the watcher, so this pointer must not be
    // dereferenced afterwards.
    const EmailWatcher *first = feature->watchers().front().get();
    // Drops the line logged by the start itself, so the counts below begin at zero.
    log.clear();

    // The second post comes 0.3 after the first and restarts the half-second wait. At 0.79 a timer
    // running from the first post would already have fired at 0.5, so a count of 0 rules that out;
    // at 0.80, which is 0.5 after the last post, the reload is due. Two more seconds show that the
    // first post has no reload of its own still pending.
    notifications.post(QString::fromLatin1(kEmailChangedNotification));
    scheduler.advance(0.3);
    notifications.post(QString::fromLatin1(kEmailChangedNotification));
    scheduler.advance(0.49);
    EXPECT_EQ(log.count(kRunning.arg(1)), 0);
    scheduler.advance(0.01);
    EXPECT_EQ(log.count(kRunning.arg(1)), 1);
    scheduler.advance(2);
    EXPECT_EQ(log.count(kRunning.arg(1)), 1);
    EXPECT_NE(feature->watchers().front().get(), first) << "a save never leaves the old watcher running";
}

// No launch step is run here, so signing out on removal must not depend on "registerObservers" or
// "startEngines".
TEST_F(MailFeatureTest, RemovingTheGoogleMailboxSignsOut)
{
    const EmailAccount google {
        QStringLiteral("g"), QStringLiteral("me@gmail.test"), EmailProvider::gmail, true};
    const EmailAccount other {QStringLiteral("o"), QStringLiteral("me@icloud.test"), EmailProvider::icloud};
    configure({google, other}, {});
    const QString refresh = QString::fromLatin1(kGoogleRefreshAccount);
    ASSERT_TRUE(context.keychain->save(QStringLiteral("refresh-token"), refresh));

    // The control case: removing a mailbox that does not use Google must leave the token alone.
    // The queue is drained first so that a sign-out wrongly queued by the removal would have run
    // before the keyring is read.
    feature->emailStore().removeAccount(other.id);
    drainMainQueue();
    EXPECT_EQ(context.keychain->read(refresh).kind, Keychain::ReadResult::Kind::found);

    feature->emailStore().removeAccount(google.id);
    ASSERT_TRUE(waitUntil([&] {
        return context.keychain->read(refresh).kind == Keychain::ReadResult::Kind::missing;
    })) << "the sign-in's refresh token goes with its mailbox";
}

// Google's token endpoint answering one byte every two seconds while a Google mailbox signs in over
// IMAP: neither rebuilding the watchers nor quitting waits for it, although the request's own
// deadline is minutes away.
TEST_F(MailFeatureTest, NothingWaitsForATokenEndpointThatTrickles)
{
    HttpsStub google;
    // Each byte keeps the transfer alive, yet the body never becomes a complete JSON reply, so the
    // request stays in flight until it is cancelled or reaches its deadline.
    google.setResponder([](const HttpsStub::Request &) {
        return HttpsStub::Response {.stream = "{", .streamEveryMs = 2000};
    });
    defaults.setValue(GoogleServiceSettings::kTokenEndpointKey, google.url(u"/token"_s).toString());
    // The fixture's feature lacks the options needed here. It is destroyed before its successor is
    // built, because assigning over it would construct the new one first and leave both alive on
    // the same context for a while.
    feature.reset();
    // The provider is Gmail, so the IMAP override is what sends the watcher to Dovecot, and the
    // extra certificate is what lets HTTPS to the stub succeed. The three-minute HTTP limit is
    // deliberately longer than the 60-second bounds below: code that waited for the request to
    // time out would take about 180 seconds and fail them.
    feature = std::make_unique<MailFeature>(
        context, *cards, [](const QString &, const QString &) {},
        MailFeature::Options {
            .imap = {std::chrono::milliseconds(15000), {TestCA::shared().certificate()}},
            .extraCaCertificates = {TestCA::shared().certificate()},
            .httpLimit = std::chrono::minutes(3),
            .imapServerForTesting = [] { return std::pair(u"127.0.0.1"_s, DovecotServer::shared().port()); },
        });
    feature->mailCards().messageLinksOpen = [] { return false; };
    configure({{u"g"_s, u"me@gmail.test"_s, EmailProvider::gmail, true}}, {});
    ASSERT_TRUE(context.keychain->save(u"refresh-token"_s, QString::fromLatin1(kGoogleRefreshAccount)));
    run(u"startEngines"_s);
    // Waits until the request has reached the stub, so the rebuild below is sure to hit a watcher
    // in the middle of its token request.
    ASSERT_TRUE(waitUntil([&] { return google.requests().size() == 1; }, 60000))
        << log.lines().join(u"\n"_s).toStdString();

    QElapsedTimer clock;
    clock.start();
    feature->reloadEmailWatchers();
    const qint64 reload = clock.elapsed();
    EXPECT_LT(reload, 60000) << "a rebuild waited for the old watcher's token request";
    // A second request shows that the new watcher has begun a sign-in of its own, and it gives the
    // quit measurement a request in flight too.
    ASSERT_TRUE(waitUntil([&] { return google.requests().size() == 2; }, 60000))
        << log.lines().join(u"\n"_s).toStdString();

    clock.restart();
    // The clock covers the termination steps and the feature's destruction together, since either
    // could block on the request.
    for (const LaunchStep &step : feature->terminationSteps())
        step.run();
    feature.reset();
    const qint64 quit = clock.elapsed();
    EXPECT_LT(quit, 60000) << "quitting waited for the token request";
    RecordProperty("reloadMs", int(reload));
    RecordProperty("quitMs", int(quit));
}

TEST_F(MailFeatureTest, GoogleSignInNeedsAClientFromTheSettings)
{
    // A separate settings file, because the fixture's own settings already hold the loopback
    // endpoints and would hide the registered defaults.
    UserDefaults fresh {home.path() + "/fresh.json"};
    GoogleServiceSettings::registerDefaults(fresh);
    const GoogleServiceSettings published = GoogleServiceSettings::read(fresh);
    EXPECT_EQ(published.oauth.tokenEndpoint.scheme(), "https");
    EXPECT_EQ(published.consent.authorizationEndpoint.scheme(), "https");
    EXPECT_FALSE(published.gmailWebHost.isEmpty());
    EXPECT_TRUE(published.oauth.clientID.isEmpty()) << "no client is built in";
    EXPECT_FALSE(published.canSignIn());

    std::optional<QString> error;
    // The feature reads the context's settings, where no client ID has been set. The error is
    // checked right after the call with no queue drained, so this failure has to be reported
    // before startGoogleSignIn returns.
    feature->startGoogleSignIn([&error](std::optional<QString> failure) { error = std::move(failure); });
    EXPECT_EQ(error, "Google sign-in is not set up: no OAuth client is configured for Brevane.");

    // Surrounding spaces, as left by pasting, are trimmed from the client ID. Setting it is all
    // that turns canSignIn() true, the rest coming from the registered defaults.
    fresh.setValue(GoogleServiceSettings::kClientIDKey, QStringLiteral(" client.apps.test "));
    EXPECT_EQ(GoogleServiceSettings::read(fresh).oauth.clientID, "client.apps.test");
    EXPECT_TRUE(GoogleServiceSettings::read(fresh).canSignIn());
}

// The card rules, without a server.
class MailCardsTest : public MailFeatureTest
{
protected:
    MailCards &mail() { return feature->mailCards(); }
    ActivityModel &model() { return cards->model(); }
    EmailAccount icloud {QStringLiteral("i"), QStringLiteral("me@icloud.test"), EmailProvider::icloud};
};

TEST_F(MailCardsTest, TroubleTexts)
{
    const EmailAccount google {
        QStringLiteral("g"), QStringLiteral("me@gmail.test"), EmailProvider::gmail, true};
    // Signs in with OAuth but not at Google. An authRejected here must ask for an app password, so
    // the flag alone does not select the Google wording.
    const EmailAccount oauthElsewhere {
        QStringLiteral("f"), QStringLiteral("me@fm.test"), EmailProvider::fastmail, true};
    // An empty address makes the text say "this account", and a custom provider with no host is
    // the case that has no server to check.
    const EmailAccount nameless {QStringLiteral("n"), QString(), EmailProvider::custom};
    // Closes the authRejected and unreachable texts; the other three kinds end with their own
    // instruction and go without it.
    const QString others = QStringLiteral(" Your texts, and any other mailboxes, are unaffected.");
    struct Case
    {
        EmailTrouble trouble;
        EmailAccount account;
        QString text;
    };
    const Case cases[] = {
        {EmailTrouble::authRejected, google,
            "Google sign-in expired for me@gmail.test. Open Brevane Preferences (tray icon › Brevane "
            "Preferences) › "
            "Email VIPs and sign in again."
                + others},
        {EmailTrouble::authRejected, oauthElsewhere,
            "The mail server rejected the saved app password for me@fm.test. Open Brevane Preferences (tray "
            "icon › "
            "Brevane Preferences) › Email VIPs and enter a new one."
                + others},
        {EmailTrouble::unreachable, icloud,
            "No answer from the mail server for me@icloud.test. Brevane keeps retrying." + others},
        {EmailTrouble::serverChanged, icloud,
            "The saved password for me@icloud.test was entered for a different mail server than Brevane's "
            "settings "
            "now name, so Brevane won't send it there. If you changed the server, enter the password again "
            "in "
            "Brevane Preferences › Email VIPs."},
        {EmailTrouble::keychainDenied, icloud,
            "The keyring wouldn't give Brevane the saved password for me@icloud.test, so this mailbox isn't "
            "being "
            "checked. Enter the password again in Brevane Preferences › Email VIPs."},
        {EmailTrouble::noServer, nameless,
            "this account has no mail server set, so Brevane isn't checking it. Add the IMAP server in "
            "Brevane "
            "Preferences › Email VIPs."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MailCards::troubleText(c.trouble, c.account), c.text);
}

TEST_F(MailCardsTest, OneTroubleCardPerMailboxAndABackNoticeOnlyAfterOne)
{
    mail().recovered(icloud);
    EXPECT_FALSE(model().current()) << "no trouble card shown, no recovery card";

    // Two kinds of trouble for one mailbox: the later card must replace the earlier one instead of
    // queueing behind it, so the text shown is the latest reason.
    mail().postTrouble(EmailTrouble::unreachable, icloud);
    mail().postTrouble(EmailTrouble::authRejected, icloud);
    ASSERT_TRUE(model().current());
    EXPECT_EQ(model().current()->title, "Email VIPs are paused");
    EXPECT_TRUE(model().current()->message->startsWith("The mail server rejected"));
    EXPECT_EQ(model().queuedCount(), 0) << "the first trouble card went when the second came";

    mail().recovered(icloud);
    ASSERT_TRUE(model().current());
    EXPECT_EQ(model().current()->title, "Email is back");
    EXPECT_EQ(model().current()->message, "Brevane reconnected to me@icloud.test.");
    EXPECT_EQ(model().current()->duration, 5);
    EXPECT_FALSE(mail().hasTroubleCard(icloud.id));

    mail().postTrouble(EmailTrouble::unreachable, icloud);
    // The argument lists the mailboxes still being watched. This one is not in it, so its trouble
    // is forgotten, with no recovery involved.
    mail().keepTroubleOf({QStringLiteral("other")});
    EXPECT_FALSE(mail().hasTroubleCard(icloud.id)) << "a mailbox that is no longer watched loses its card";

    // The mailbox's address is appended in parentheses, since the problem text itself does not say
    // which account it concerns.
    mail().postActionProblem(QStringLiteral("Couldn't mark read that message."), icloud);
    ASSERT_TRUE(model().current());
    EXPECT_EQ(model().current()->title, "That didn't finish");
    EXPECT_EQ(model().current()->message, "Couldn't mark read that message. (me@icloud.test)");
    EXPECT_EQ(model().current()->emphasisTint, CardFlash::orange);
    EXPECT_EQ(model().current()->duration, 8);
}

// The handler decides first whether the application link is available at all; the setting then
// picks the preferred link, and the other one serves as fallback. With "gmail", no web link and no
// handler, neither is left and the card opens nothing.
TEST_F(MailCardsTest, WhichLinkAMailCardOpens)
{
    bool handler = true;
    // Captured by reference, so each row of the table can switch the handler on or off without
    // installing a new function.
    mail().messageLinksOpen = [&handler] { return handler; };
    const std::optional<QString> web = QStringLiteral("https://mail.google.com/mail/#search/rfc822msgid%3Ax");
    const std::optional<QString> id = QStringLiteral("<x@y.test>");
    const std::optional<QString> app = IMAPParse::appleMailLink(*id);
    // Without this check a missing application link would turn the rows that expect it into rows
    // that expect nothing.
    ASSERT_TRUE(app);
    struct Case
    {
        const char *name;
        const char *target;
        bool handler;
        std::optional<QString> web;
        std::optional<QString> messageID;
        std::optional<QString> opens;
    };
    const Case cases[] = {
        {"applemail prefers the mail application", "applemail", true, web, id, app},
        {"applemail without Message-ID", "applemail", true, web, std::nullopt, web},
        {"gmail prefers the web", "gmail", true, web, id, web},
        {"gmail without a web link", "gmail", true, std::nullopt, id, app},
        {"no handler: the web link", "applemail", false, web, id, web},
        {"no handler and no web link: nothing", "gmail", false, std::nullopt, id, std::nullopt},
    };
    for (const Case &c : cases) {
        // Both the setting and the handler flag carry over from one row to the next, so each row
        // sets them before asking.
        cards->settings().setEmailOpenTarget(QString::fromUtf8(c.target));
        handler = c.handler;
        EXPECT_EQ(mail().openURL(c.web, c.messageID), c.opens) << c.name;
    }
}

TEST_F(MailCardsTest, OneMailboxNamesNoMailbox)
{
    // Posted straight to the card rules with no account configured. The three empty optionals
    // leave out the extra details, so the sender, the subject and the mailbox are all the card has
    // to go on.
    mail().postVIPMail(
        icloud, 1, QStringLiteral("Ann"), QStringLiteral("Hi"), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(model().current());
    EXPECT_EQ(model().current()->viaLabel, std::nullopt);
    mail().postVIPMail(icloud, 2, QStringLiteral("Ann"), QStringLiteral("Hi again"), std::nullopt,
        std::nullopt, std::nullopt);
    EXPECT_EQ(model().current()->viaLabel, "me@icloud.test");
}

} // namespace
} // namespace brevane

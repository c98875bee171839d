/*
 * Watches one mailbox for new mail. A timer on the main thread queues polls on a serial queue,
 * where an IMAP session looks for new messages; when that fails and the mailbox allows it, a Gmail
 * Atom feed request takes its place. Mail from VIPs, one-time codes, trouble and recovery go back
 * to the main thread as callbacks. The queue's tasks hold the shared State weakly, and a mutex
 * guards the handles of running network work so that stop() can interrupt a blocked poll. start()
 * loads the configuration once, and ticks and actions do nothing until it is ready.
 */
#include "app/mail/email_watcher.h"

#include "app/base/config_files.h"
#include "app/base/keychain.h"
#include "app/mail/email_store.h"
#include "app/mail/google_tokens.h"
#include "app/mail/inbox_check.h"
#include "core/cards/otp_detector.h"
#include "core/mail/email_account.h"
#include "core/mail/email_classification.h"
#include "core/mail/email_trouble_siren.h"
#include "core/mail/email_vip_match.h"
#include "core/mail/gmail_atom_feed.h"
#include "core/mail/imap_parse.h"
#include "core/mail/imap_parse_headers.h"
#include "core/mail/mail_report_dedupe.h"
#include "core/mail/new_mail_tracker.h"
#include "core/mail/sender_auth.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// More remembered feed ids than this make parseFeed() forget them: 2000 are kept, 2001 are cleared
// at the start of the next feed.
constexpr qsizetype kFeedSeenLimit = 2000;

void watcherLog(const QString &line)
{
    // Without noquote() the stream would put the whole line in quotes and escape the quotes that
    // describeIMAPError() adds.
    qCInfo(lcMail).noquote() << line;
}

QString troubleCaseName(EmailTrouble trouble)
{
    switch (trouble) {
    case EmailTrouble::authRejected:
        return u"authRejected"_s;
    case EmailTrouble::unreachable:
        return u"unreachable"_s;
    case EmailTrouble::serverChanged:
        return u"serverChanged"_s;
    case EmailTrouble::keychainDenied:
        return u"keychainDenied"_s;
    case EmailTrouble::noServer:
        return u"noServer"_s;
    }
    // Reached only by a value outside the named cases. The switch has no default label, so a
    // compiler can warn when a new case is not handled.
    return {};
}

QString imapErrorKindName(IMAPError::Kind kind)
{
    switch (kind) {
    case IMAPError::Kind::badResponse:
        return u"badResponse"_s;
    case IMAPError::Kind::auth:
        return u"auth"_s;
    case IMAPError::Kind::config:
        return u"config"_s;
    case IMAPError::Kind::timeout:
        return u"timeout"_s;
    case IMAPError::Kind::closed:
        return u"closed"_s;
    case IMAPError::Kind::network:
        return u"network"_s;
    }
    return {};
}

// The kind alone when there is no text, so an empty text gives timeout, while the text "no reply"
// gives timeout("no reply").
QString describeIMAPError(const IMAPError &error)
{
    return error.text.isEmpty() ? imapErrorKindName(error.kind)
                                : imapErrorKindName(error.kind) + u"(\""_s + error.text + u"\")"_s;
}

// For failures that are not a refused sign-in. attemptIMAP() turns this kind into Attempt::failed,
// so it does not start the pause in IMAP polling that a refusal starts.
IMAPError imapBadResponse(const QString &text)
{
    return {IMAPError::Kind::badResponse, text, QAbstractSocket::UnknownSocketError};
}

// Decides the next step in poll(): stalled earns one immediate second try, authRejected pauses
// IMAP, and failed goes to the fallback without either.
enum class Attempt { ok, stalled, failed, authRejected };

struct AttemptOutcome
{
    Attempt kind = Attempt::ok;
    QString text;
};

} // namespace

// What a started watcher works with, copied to its queue for each poll.
struct EmailWatcherConfig
{
    EmailAccount account;
    // Empty for a mailbox that signs in with Google, where signIn() asks for a token instead. For
    // other mailboxes loadConfig() reports ready only with a password that is not empty.
    std::optional<QString> appPassword;
    QStringList vips;
};

struct LoadedEmailWatcherConfig
{
    // ready starts polling, refused reports a trouble once, and off reports the mailbox as
    // unwatched. Since off is the default, a load that returns early starts nothing.
    enum class Kind { ready, refused, off };
    Kind kind = Kind::off;
    EmailWatcherConfig config = {};
    // Has a meaning only together with Kind::refused.
    EmailTrouble trouble = EmailTrouble::unreachable;
};

// Must be owned by a shared_ptr, because deliver() and the feed request take weak references from
// it. Its fields are split by who may touch them: the main thread, the queue, or whoever holds the
// lock.
struct EmailWatcher::State : std::enable_shared_from_this<EmailWatcher::State>
{
    State(QString accountID, Callbacks callbacks, Services services, std::unique_ptr<SerialQueue> queue)
        : accountID(std::move(accountID))
        , callbacks(std::move(callbacks))
        , services(std::move(services))
        , queue(std::move(queue))
    { }

    const QString accountID;
    const Callbacks callbacks;
    const Services services;
    // Owned here so that a task or a feed answer holding the state can always queue more work.
    const std::unique_ptr<SerialQueue> queue;

    // Main thread: written once when the configuration is ready, copied into each poll.
    std::optional<EmailWatcherConfig> config;
    // The result of the load, handed from the queue to the main thread.
    LoadedEmailWatcherConfig loaded;

    // The queue's own.
    QSet<QString> seen;
    // False until one feed has been parsed, and again after the ids are cleared. The feed read in
    // that condition is only recorded, not announced.
    bool primed = false;
    NewMailTracker tracker;
    InboxCheck::Memory inboxMemory;
    bool hasSucceeded = false;
    // Set together with imapRetryAfter when a sign-in is refused. While it is set, polls skip IMAP
    // and go to the fallback.
    bool imapAuthFailed = false;
    std::optional<QDateTime> imapRetryAfter;
    // Set when the feed answers 401 or 403. It runs apart from imapRetryAfter, so one transport
    // can be paused while the other is tried.
    std::optional<QDateTime> atomAuthRetryAfter;
    EmailTroubleSiren siren;
    MailReportDedupe dedupe;

    // Guards the five below; held only for reads and swaps.
    std::mutex lock;
    // Set by tick() before the poll is queued and cleared at the end of poll(), so it covers the
    // time spent waiting in the queue too.
    bool pollInFlight = false;
    bool stopped = false;
    // This handle and the two below exist so that stop(), on the main thread, can end network work
    // the queue may be blocked in.
    std::shared_ptr<IMAPSession> activeSession;
    std::shared_ptr<GoogleHTTPWorker::Pending> activeFeedTask;
    std::shared_ptr<GoogleHTTPWorker::Pending> activeTokenRequest;

    [[nodiscard]] bool isStopped()
    {
        const std::lock_guard guard(lock);
        return stopped;
    }
    [[nodiscard]] QDateTime now() const { return services.scheduler.now(); }
    [[nodiscard]] QString host(const EmailWatcherConfig &config) const
    {
        // The test server replaces host and port as a pair, for polls and mailbox actions alike;
        // port() must therefore use the same condition.
        return services.imapServerForTesting ? services.imapServerForTesting().first
                                             : config.account.resolvedHost();
    }
    [[nodiscard]] quint16 port(const EmailWatcherConfig &config) const
    {
        return services.imapServerForTesting ? services.imapServerForTesting().second
                                             : config.account.resolvedPort();
    }

    // Hands a callback to the main thread; it runs only while the watcher is not stopped.
    void deliver(std::function<void(const Callbacks &)> call);

    LoadedEmailWatcherConfig loadConfig();
    void poll(const EmailWatcherConfig &config);
    AttemptOutcome attemptIMAP(const EmailWatcherConfig &config);
    IMAPStatus pollIMAP(const EmailWatcherConfig &config);
    IMAPStatus signIn(IMAPSession &session, const EmailWatcherConfig &config);
    IMAPStatus pollSelected(IMAPSession &session, const EmailWatcherConfig &config);
    void endSession(const std::shared_ptr<IMAPSession> &session, bool sayLogout);
    void handleMessage(const IMAPParse::FetchedMessage &message, const EmailWatcherConfig &config);
    void pollSucceeded();
    void pollFailed(EmailTrouble trouble);
    void fallBackToFeed(const EmailWatcherConfig &config, bool imapAuthRefused);
    void pollFeed(const EmailWatcherConfig &config, bool imapAuthRefused);
    void feedCompleted(const std::shared_ptr<std::weak_ptr<GoogleHTTPWorker::Pending>> &request,
        const IMAPResult<GoogleHTTPWorker::Answer> &answer, bool imapAuthRefused,
        const EmailWatcherConfig &config);
    void parseFeed(const QString &text, const EmailWatcherConfig &config);
    void performAction(const QString &name, const Action &action, const EmailWatcherConfig &config);
};

void EmailWatcher::State::deliver(std::function<void(const Callbacks &)> call)
{
    MainQueue::async([weak = weak_from_this(), call = std::move(call)] {
        // The stop is checked when the callback runs, not when it is queued, so one that was
        // already waiting in the main queue when the watcher stopped is dropped.
        const std::shared_ptr<State> state = weak.lock();
        if (state && !state->isStopped())
            call(state->callbacks);
    });
}

// Runs on the watcher's queue because the keyring lookup blocks. The file is read afresh here
// rather than taken from EmailStore, which belongs to the main thread.
LoadedEmailWatcherConfig EmailWatcher::State::loadConfig()
{
    LoadedEmailWatcherConfig result;
    QFile file(ConfigFiles::directory() + u"/email.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return result;
    const EmailAccountStore::Decoded decoded = EmailAccountStore::decode(document.object());
    const auto found = std::find_if(decoded.accounts.cbegin(), decoded.accounts.cend(),
        [&](const EmailAccount &account) { return account.id == accountID; });
    if (found == decoded.accounts.cend() || found->address.isEmpty())
        return result;
    result.config = EmailWatcherConfig {*found, std::nullopt, decoded.vips};
    // No app password is looked up for Google sign-in, so a keyring that refuses reads does not
    // keep such a mailbox from starting. The flag has no effect with another provider.
    if (found->provider == EmailProvider::gmail && found->usesOAuth) {
        result.kind = LoadedEmailWatcherConfig::Kind::ready;
        return result;
    }
    using Kind = EmailCredentialLookup::Kind;
    const EmailCredentialLookup lookup = EmailCredential::lookup(services.keychain, *found);
    switch (lookup.kind) {
    case Kind::password:
        // An empty password is treated as none stored: the watcher is off, and no trouble is
        // shown.
        if (lookup.password.isEmpty())
            return result;
        result.config.appPassword = lookup.password;
        result.kind = LoadedEmailWatcherConfig::Kind::ready;
        return result;
    case Kind::none:
        return result;
    case Kind::keychainDenied:
        watcherLog(u"Brevane email: the keyring refused the saved password (status "_s
            + secretStatusName(lookup.status) + u')');
        result.kind = LoadedEmailWatcherConfig::Kind::refused;
        result.trouble = EmailTrouble::keychainDenied;
        return result;
    case Kind::serverChanged:
        result.kind = LoadedEmailWatcherConfig::Kind::refused;
        result.trouble = EmailTrouble::serverChanged;
        return result;
    case Kind::noServer:
        result.kind = LoadedEmailWatcherConfig::Kind::refused;
        result.trouble = EmailTrouble::noServer;
        return result;
    }
    return result;
}

// Has no early return, because the last lines must clear pollInFlight. If it stayed set, tick()
// would skip the polls that follow.
void EmailWatcher::State::poll(const EmailWatcherConfig &config)
{
    if (imapAuthFailed && imapRetryAfter && now() >= *imapRetryAfter) {
        watcherLog(u"Brevane email: retrying IMAP after the backoff window"_s);
        imapAuthFailed = false;
        imapRetryAfter.reset();
    }
    if (!isStopped()) {
        if (imapAuthFailed) {
            fallBackToFeed(config, true);
        } else {
            AttemptOutcome outcome = attemptIMAP(config);
            // The second try opens a new session, so a connection that went dead is not reused. A
            // stop in between prevents it, since the destructor waits for this poll to end.
            if (outcome.kind == Attempt::stalled && !isStopped()) {
                watcherLog(
                    u"Brevane email: IMAP poll stalled, retrying once before it counts as a failure"_s);
                outcome = attemptIMAP(config);
            }
            // Stopping the session makes the attempt fail as well. That failure says nothing about
            // the server, so it must not reach the siren or start a feed request.
            if (!isStopped()) {
                switch (outcome.kind) {
                case Attempt::ok:
                    pollSucceeded();
                    break;
                case Attempt::stalled:
                    watcherLog(u"Brevane email: IMAP poll stalled twice, counting it as a failure"_s);
                    fallBackToFeed(config, false);
                    break;
                case Attempt::failed:
                    watcherLog(u"Brevane email: IMAP poll failed ("_s + outcome.text + u')');
                    fallBackToFeed(config, false);
                    break;
                case Attempt::authRejected:
                    watcherLog(u"Brevane email: IMAP auth refused ("_s + outcome.text
                        + u"); falling back to the Atom feed, retrying IMAP in 30 minutes. Check the app "
                          "password, and that IMAP is enabled in Gmail settings."_s);
                    // A refusal at 10:00 keeps IMAP out of the polls until the first one at or
                    // after 10:30. The polls between them go to fallBackToFeed() with the refusal
                    // still noted.
                    imapAuthFailed = true;
                    imapRetryAfter = now().addSecs(qint64(kIMAPRetryInterval));
                    fallBackToFeed(config, true);
                    break;
                }
            }
        }
    }
    const std::lock_guard guard(lock);
    pollInFlight = false;
}

// Sorts the errors by what poll() does about them.
AttemptOutcome EmailWatcher::State::attemptIMAP(const EmailWatcherConfig &config)
{
    const IMAPStatus status = pollIMAP(config);
    if (status.ok())
        return {Attempt::ok, {}};
    switch (status.error().kind) {
    case IMAPError::Kind::timeout:
        return {Attempt::stalled, describeIMAPError(status.error())};
    case IMAPError::Kind::auth:
        return {Attempt::authRejected, status.error().text};
    // Covers badResponse, config, closed and network: neither an immediate retry nor a pause
    // follows, and IMAP is tried again at the next poll.
    default:
        return {Attempt::failed, describeIMAPError(status.error())};
    }
}

// Uses a new connection for each attempt. Each step runs only if the one before it succeeded, and
// the first error is what the caller gets, whatever happens during the logout.
IMAPStatus EmailWatcher::State::pollIMAP(const EmailWatcherConfig &config)
{
    auto session = std::make_shared<IMAPSession>(host(config), port(config), services.imap);
    {
        // Checking the flag and publishing the session happen under one lock. A stop therefore
        // either finds the session in activeSession or has set the flag before this point; a gap
        // between the two would leave connect() running with nobody to interrupt it.
        std::unique_lock guard(lock);
        if (stopped) {
            guard.unlock();
            session->stop();
            return IMAPError {IMAPError::Kind::closed, {}, QAbstractSocket::UnknownSocketError};
        }
        activeSession = session;
    }
    IMAPStatus status = session->connect();
    if (status.ok())
        status = signIn(*session, config);
    if (status.ok())
        status = pollSelected(*session, config);
    // A session that stalled would make LOGOUT wait as long again.
    endSession(session, status.ok() || status.error().kind != IMAPError::Kind::timeout);
    return status;
}

// Picks Google's token sign-in or a plain login. Failing to get a token and having one refused by
// the server are kept apart, because only a refusal should lead to the credentials message.
IMAPStatus EmailWatcher::State::signIn(IMAPSession &session, const EmailWatcherConfig &config)
{
    const EmailAccount &account = config.account;
    if (account.provider == EmailProvider::gmail && account.usesOAuth) {
        if (!services.googleTokens)
            return imapBadResponse(u"Google sign-in is not set up"_s);
        // A stop cancels the token request too: the owner waits for this poll to end.
        const IMAPResult<QString> token = services.googleTokens->accessToken(
            [this](const std::shared_ptr<GoogleHTTPWorker::Pending> &request) {
                // The same order as in pollIMAP(): under the lock, either the stop is seen and the
                // request cancelled, or the request is stored where stop() will find it. The lock
                // is released before cancel() so that no outside code runs while it is held.
                std::unique_lock guard(lock);
                if (stopped) {
                    guard.unlock();
                    request->cancel();
                    return;
                }
                activeTokenRequest = request;
            });
        {
            // The request is over once accessToken() returns, so a later stop() has nothing to
            // cancel here.
            const std::lock_guard guard(lock);
            activeTokenRequest.reset();
        }
        // A token that cannot be had is no refusal by the mail server: it counts as unreachable.
        if (!token.ok())
            return imapBadResponse(u"Google token: "_s + token.error().text);
        return session.authenticateXOAUTH2(account.address, token.value());
    }
    // pollFeed() cleans the password in the same way, so both transports sign in with the same
    // text.
    return session.login(account.address,
        EmailProviders::cleanedAppPassword(account.provider, config.appPassword.value_or(QString())));
}

// Works on a copy of the tracker and puts it back on each successful path. The two error returns
// leave the old one in place.
IMAPStatus EmailWatcher::State::pollSelected(IMAPSession &session, const EmailWatcherConfig &config)
{
    // The tracker moves on only once the new messages were read: a failed fetch leaves them new for
    // the next poll instead of losing them.
    NewMailTracker next = tracker;
    const IMAPResult<InboxCheck::Result> checked = InboxCheck::run(session, next, inboxMemory);
    if (!checked.ok())
        return checked.error();
    const NewMailTracker::Outcome &outcome = checked.value().outcome;
    switch (outcome.kind) {
    // The first look only records the unread mail it finds, so starting a watcher does not
    // announce old messages.
    case NewMailTracker::Outcome::Kind::seeded:
        watcherLog(
            u"Brevane email: IMAP transport active (%1 existing unread seeded)"_s.arg(outcome.existing));
        tracker = next;
        return std::monostate {};
    // IMAP message numbers hold only as long as UIDVALIDITY stays the same. After a change the
    // remembered ones may name other messages, so the inbox is recorded anew as on the first look.
    case NewMailTracker::Outcome::Kind::reseeded:
        watcherLog(u"Brevane email: the server renumbered the inbox (UIDVALIDITY changed); %1 unread "
                   "re-seeded, nothing carded"_s.arg(outcome.existing));
        tracker = next;
        return std::monostate {};
    case NewMailTracker::Outcome::Kind::fresh:
        break;
    }
    if (outcome.uids.isEmpty()) {
        tracker = next;
        return std::monostate {};
    }
    watcherLog(
        u"Brevane email: IMAP poll — %1 unseen since the last look, %2 new"_s.arg(checked.value().listed)
            .arg(outcome.uids.size()));
    // Keeps the last kMaxFetched entries of the list. With five too many, mid(5) drops the first
    // five; with fewer than the limit, qMax gives 0 and the whole list is fetched. The tracker
    // moves on afterwards without regard to those dropped.
    const QList<qint64> newest = outcome.uids.mid(qMax<qsizetype>(0, outcome.uids.size() - kMaxFetched));
    const IMAPResult<QList<IMAPParse::FetchedMessage>> fetched = session.fetchHeaders(newest);
    if (!fetched.ok())
        return fetched.error();
    tracker = next;
    for (const IMAPParse::FetchedMessage &message : fetched.value())
        handleMessage(message, config);
    return std::monostate {};
}

void EmailWatcher::State::endSession(const std::shared_ptr<IMAPSession> &session, bool sayLogout)
{
    {
        const std::lock_guard guard(lock);
        // stop() may have taken the handle already, in which case there is nothing to clear. The
        // session is then stopped a second time below.
        if (activeSession == session)
            activeSession.reset();
    }
    // The reply is ignored: the connection is closed next in either case, and the result of the
    // poll is already known.
    if (sayLogout)
        (void)session->command(u"LOGOUT"_s);
    session->stop();
}

// Reports a message as VIP mail or as a one-time code, or only logs it. The VIP test comes first,
// so a VIP's message with a code in its subject arrives through onNew and not onOTP.
void EmailWatcher::State::handleMessage(
    const IMAPParse::FetchedMessage &message, const EmailWatcherConfig &config)
{
    const QStringList froms = IMAPParse::headerValues(u"From", message.headers);
    // With no From header, or several, there is no single sender that the authentication verdict
    // and the VIP match could both refer to, so the message is ignored.
    if (froms.size() != 1)
        return;
    const std::optional<IMAPParse::Address> from = IMAPParse::parseFrom(froms.first());
    if (!from)
        return;
    // Matching, authentication and dedupe use the address. The display name is free text chosen by
    // the sender and is used only for showing.
    const QString sender = from->email;
    const QString displaySender = from->name.value_or(sender);
    const SenderAuth verdict =
        evaluateSenderAuth(sender, IMAPParse::headerValues(u"Authentication-Results", message.headers));
    const QString subject = IMAPParse::decodeEncodedWords(
        IMAPParse::headerValue(u"Subject", message.headers).value_or(u"(no subject)"_s));
    const QString uid = QString::number(message.uid);

    const bool vip = EmailVIPMatch::matches(sender, config.vips);
    if (verdict != SenderAuth::fail && vip) {
        watcherLog(u"Brevane email: new mail (imap uid "_s + uid + u") — VIP match"_s);
        // The feed path asks the same dedupe with address and subject. After a switch of transport
        // one message can turn up in both, and feed ids cannot be compared with IMAP message
        // numbers.
        if (!dedupe.shouldFire(sender, subject, now()))
            return;
        const std::optional<QString> messageID = IMAPParse::headerValue(u"Message-ID", message.headers);
        std::optional<QString> link;
        // Other providers, and messages without a Message-ID, are delivered with no link.
        if (config.account.provider == EmailProvider::gmail && messageID)
            link = IMAPParse::gmailLink(*messageID, services.gmailWebHost);
        // The EmailRef carries the account and the message number that archive() needs to find
        // this message again.
        deliver([displaySender, subject, link, messageID, ref = EmailRef {accountID, message.uid}](
                    const Callbacks &c) { c.onNew(displaySender, subject, link, messageID, ref); });
        return;
    }
    if (const std::optional<QString> code = OTPDetector::detect(subject)) {
        if (!dedupe.shouldFire(sender, subject, now()))
            return;
        watcherLog(u"Brevane email: OTP in subject (imap uid "_s + uid + u')');
        // A code is delivered even when authentication failed, but its sender is then marked as
        // unverified. A VIP address that failed the check above also comes through here.
        const QString from = verdict == SenderAuth::fail ? sender + u" (unverified)"_s : sender;
        deliver([code = *code, from](const Callbacks &c) { c.onOTP(code, from); });
        return;
    }
    // Reached when nothing was delivered. These lines name the message by its number and leave out
    // sender and subject.
    if (verdict == SenderAuth::fail && vip)
        watcherLog(u"Brevane email: VIP match failed DMARC (imap uid "_s + uid + u"), skipped"_s);
    else if (OTPDetector::containsKeyword(subject))
        watcherLog(u"Brevane email: OTP keyword but no code in subject (imap uid "_s + uid + u')');
    else
        watcherLog(u"Brevane email: new mail (imap uid "_s + uid + u") — not a VIP, skipped"_s);
}

void EmailWatcher::State::pollSucceeded()
{
    const EmailTroubleSiren::Success success = siren.noteSuccess(now());
    // exchange() returns the old value, so the first success gives true and later ones false.
    const bool first = !std::exchange(hasSucceeded, true);
    // Tested before first, so that a first success which also ends a failure streak calls
    // onRecovered once.
    if (success == EmailTroubleSiren::Success::recovered) {
        watcherLog(u"Brevane email: reachable again"_s);
        deliver([](const Callbacks &c) { c.onRecovered(); });
    } else if (first) {
        // Lets the shell retract a trouble card left from an earlier watcher of this mailbox.
        deliver([](const Callbacks &c) { c.onRecovered(); });
    }
}

// Called with authRejected or unreachable. The siren decides from the run of failures whether the
// user hears of this one; a single failed poll need not show a card.
void EmailWatcher::State::pollFailed(EmailTrouble trouble)
{
    const bool auth = trouble == EmailTrouble::authRejected;
    const QString reason = auth ? u"credentials rejected"_s : u"server unreachable"_s;
    switch (siren.noteFailure(auth, now())) {
    case EmailTroubleSiren::Failure::surface:
        watcherLog(u"Brevane email: "_s + reason
            + u" for %1 consecutive polls, surfacing it to the user"_s.arg(siren.consecutiveFailures));
        deliver([trouble](const Callbacks &c) { c.onTrouble(trouble); });
        break;
    case EmailTroubleSiren::Failure::heldAsFlap:
        watcherLog(u"Brevane email: "_s + reason
            + u" again within 60 minutes of the last recovery — flapping, holding the card (streak %1, "
              "surfaces anyway at 20)"_s.arg(siren.consecutiveFailures));
        break;
    case EmailTroubleSiren::Failure::quiet:
        break;
    }
}

// Tries the feed where there is one and otherwise counts the poll as failed. imapAuthRefused
// travels along so that a failure here can still be reported as wrong credentials.
void EmailWatcher::State::fallBackToFeed(const EmailWatcherConfig &config, bool imapAuthRefused)
{
    // The feed request signs in with the app password, which a mailbox using Google sign-in does
    // not have.
    if (!EmailProviders::hasAtomFeed(config.account.provider) || config.account.usesOAuth) {
        pollFailed(imapAuthRefused ? EmailTrouble::authRejected : EmailTrouble::unreachable);
        return;
    }
    // The feed refused this password a short while ago, so the poll counts as refused credentials
    // even when IMAP failed for another reason this time.
    if (atomAuthRetryAfter && now() < *atomAuthRetryAfter) {
        pollFailed(EmailTrouble::authRejected);
        return;
    }
    if (atomAuthRetryAfter) {
        watcherLog(u"Brevane email: retrying the Atom feed after the auth backoff window"_s);
        atomAuthRetryAfter.reset();
    }
    pollFeed(config, imapAuthRefused);
}

// Only starts the request. The poll ends before the answer arrives, so pollInFlight cannot keep
// feed requests apart; activeFeedTask does that.
void EmailWatcher::State::pollFeed(const EmailWatcherConfig &config, bool imapAuthRefused)
{
    // The setting is a host, with a port where it is not the HTTPS one; anything more makes no endpoint.
    const QUrl url(u"https://"_s + services.gmailWebHost + u"/mail/feed/atom"_s, QUrl::StrictMode);
    // The path is compared after parsing to catch extra text in the host setting. "host:8443"
    // passes, "host/x" gives the path /x/mail/feed/atom and is rejected, and "host?x" turns the
    // rest into a query and is rejected too.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.path() != u"/mail/feed/atom"_s || !services.http)
        return;
    const QString password =
        EmailProviders::cleanedAppPassword(config.account.provider, config.appPassword.value_or(QString()));
    const QByteArray authorization =
        "Basic " + (config.account.address + u':' + password).toUtf8().toBase64();
    // The answer finds its own request through this (read under the lock), so that it never clears a
    // newer one's handle.
    auto self = std::make_shared<std::weak_ptr<GoogleHTTPWorker::Pending>>();
    {
        // One request per mailbox at a time: a slow feed must not gather a request per poll. The
        // running one ends by its deadline at the latest, and its answer counts for its own poll.
        // Started under the lock, so that an answer, which takes the lock first, always finds it.
        const std::lock_guard guard(lock);
        if (stopped)
            return;
        if (!activeFeedTask) {
            // The request holds the state weakly and takes a copy of the configuration, because
            // its answer comes later on another thread, possibly after the watcher is gone.
            activeFeedTask = services.http->getInBackground(url, {{"Authorization", authorization}},
                [weak = weak_from_this(), self, imapAuthRefused, config](
                    const IMAPResult<GoogleHTTPWorker::Answer> &answer) {
                    if (const std::shared_ptr<State> state = weak.lock())
                        state->feedCompleted(self, answer, imapAuthRefused, config);
                });
            *self = activeFeedTask;
            return;
        }
    }
    // This poll reports neither success nor failure to the siren; the running request will do so
    // when it is answered.
    watcherLog(u"Brevane email: the previous feed request is still running, not starting another"_s);
}

// On the HTTP worker's thread: only the handle and the stop are looked at here.
void EmailWatcher::State::feedCompleted(
    const std::shared_ptr<std::weak_ptr<GoogleHTTPWorker::Pending>> &request,
    const IMAPResult<GoogleHTTPWorker::Answer> &answer, bool imapAuthRefused,
    const EmailWatcherConfig &config)
{
    {
        const std::lock_guard guard(lock);
        if (activeFeedTask && activeFeedTask == request->lock())
            activeFeedTask.reset();
        if (stopped)
            return;
    }
    // Goes back to the queue because the siren, the dedupe, the seen ids and the retry time are
    // used without a lock there. The stop is checked again, as it may come while this task waits.
    queue->async([weak = weak_from_this(), answer, imapAuthRefused, config] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->isStopped())
            return;
        if (!answer.ok()) {
            watcherLog(u"Brevane email: "_s + describeIMAPError(answer.error()));
            // Without an answer the server could not be reached, so this counts as unreachable
            // even if IMAP had refused the password.
            state->pollFailed(EmailTrouble::unreachable);
            return;
        }
        const int status = answer.value().status;
        if (status != 200) {
            watcherLog(
                u"Brevane email: feed returned HTTP %1 (app password wrong, or Google blocked feed access)"_s
                    .arg(status));
            // Only 401 and 403 say that the password was refused and pause the feed. A 500 leaves
            // it free for the next fallback.
            const bool refused = status == 401 || status == 403;
            if (refused)
                state->atomAuthRetryAfter = state->now().addSecs(qint64(kIMAPRetryInterval));
            // After an IMAP refusal a 500 is still reported as authRejected; after an IMAP network
            // error the same 500 is reported as unreachable.
            state->pollFailed(
                refused || imapAuthRefused ? EmailTrouble::authRejected : EmailTrouble::unreachable);
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        // Must be stored as a QString here: decode() converts lazily, and hasError() is meaningful
        // only once the conversion has run.
        const QString text = decoder.decode(answer.value().body);
        if (decoder.hasError()) {
            state->pollFailed(EmailTrouble::unreachable);
            return;
        }
        // A status of 200 is not enough, since a login page can come with it. Parsed as a feed, it
        // would look like an empty inbox and count as a success.
        if (!GmailAtomFeed::isFeedDocument(text)) {
            watcherLog(
                u"Brevane email: the feed answer is not an Atom feed (a sign-in or network login page?)"_s);
            state->pollFailed(imapAuthRefused ? EmailTrouble::authRejected : EmailTrouble::unreachable);
            return;
        }
        state->parseFeed(text, config);
        // A readable feed counts as a working mailbox, so it ends a trouble even though IMAP
        // failed in the same poll.
        state->pollSucceeded();
    });
}

void EmailWatcher::State::parseFeed(const QString &text, const EmailWatcherConfig &config)
{
    // primed must be reset together with the ids. Otherwise the entries still in the feed would
    // look new and be announced again.
    if (seen.size() > kFeedSeenLimit) {
        seen.clear();
        primed = false;
    }
    const bool wasPrimed = primed;
    for (const GmailAtomFeed::Entry &entry : GmailAtomFeed::entries(text)) {
        if (EmailVIPMatch::matches(entry.senderAddress, config.vips)) {
            if (seen.contains(entry.id))
                continue;
            // Recorded before the checks that may keep it quiet, so an entry held back by priming
            // or dedupe is not looked at again at the next poll.
            seen.insert(entry.id);
            if (wasPrimed && dedupe.shouldFire(entry.senderAddress, entry.subject, now())) {
                const QString message =
                    entry.summary.isEmpty() ? entry.subject : entry.subject + u'\n' + entry.summary;
                deliver([name = entry.senderName, message, link = entry.link](const Callbacks &c) {
                    // The feed gives no Message-ID and no IMAP message number, so such mail is
                    // delivered without a reference that archive() could use.
                    c.onNew(name, message, link, std::nullopt, std::nullopt);
                });
            }
        } else if (const std::optional<QString> code = OTPDetector::detect(entry.subject)) {
            if (seen.contains(entry.id))
                continue;
            seen.insert(entry.id);
            if (wasPrimed && dedupe.shouldFire(entry.senderAddress, entry.subject, now())) {
                watcherLog(u"Brevane email: OTP in subject (atom)"_s);
                deliver(
                    [code = *code, from = entry.senderAddress](const Callbacks &c) { c.onOTP(code, from); });
            }
        } else if (OTPDetector::containsKeyword(entry.subject)) {
            watcherLog(u"Brevane email: OTP keyword but no code in subject (atom)"_s);
        }
    }
    primed = true;
}

// Opens its own connection, signs in as a poll does, selects the inbox and runs the given action
// there. Success is only logged; a failure also reaches the user.
void EmailWatcher::State::performAction(
    const QString &name, const Action &action, const EmailWatcherConfig &config)
{
    IMAPSession session(host(config), port(config), services.imap);
    IMAPStatus status = session.connect();
    if (status.ok())
        status = signIn(session, config);
    if (status.ok()) {
        const IMAPResult<IMAPSession::Reply> selected = session.command(u"SELECT INBOX"_s);
        // No usable reply and a reply other than OK are separate results. Both must stop the
        // action, which relies on the inbox being selected.
        if (!selected.ok())
            status = selected.error();
        else if (!selected.value().ok)
            status = imapBadResponse(u"SELECT failed"_s);
    }
    if (status.ok())
        status = action(session);
    if (status.ok() || status.error().kind != IMAPError::Kind::timeout)
        (void)session.command(u"LOGOUT"_s);
    session.stop();
    if (status.ok()) {
        watcherLog(u"Brevane email: "_s + name + u" ok"_s);
        return;
    }
    watcherLog(u"Brevane email: "_s + name + u" failed: "_s + describeIMAPError(status.error()));
    // The name becomes part of the sentence shown, so it must be a verb: "archive" gives "Couldn't
    // archive that message."
    deliver([name](const Callbacks &c) {
        c.onActionProblem(
            u"Couldn't "_s + name + u" that message. The mail server didn't complete the request."_s);
    });
}

// accountID and the scheduler are read before the arguments are moved into State. Members are
// initialised in the order of their declaration, so m_state must stay declared after m_accountID
// and m_scheduler.
EmailWatcher::EmailWatcher(
    QString accountID, Callbacks callbacks, Services services, std::unique_ptr<SerialQueue> queue)
    : m_accountID(accountID)
    , m_scheduler(services.scheduler)
    , m_state(std::make_shared<State>(
          std::move(accountID), std::move(callbacks), std::move(services), std::move(queue)))
{ }

EmailWatcher::~EmailWatcher()
{
    // Must come before the wait below, which would otherwise last as long as the network call the
    // queue is blocked in.
    stop();
    // The stop woke a running poll; once it has ended no task uses the services any more.
    m_state->queue->sync([] {});
}

void EmailWatcher::start()
{
    // A second call does nothing, and neither does a start after stop(): a stopped watcher cannot
    // be restarted.
    if (std::exchange(m_started, true) || m_stopped)
        return;
    // The load goes to the queue and its result back to the main thread. On the queue `this` is
    // only passed along, not used.
    m_state->queue->async([weak = std::weak_ptr<State>(m_state), this] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        LoadedEmailWatcherConfig loaded = state->loadConfig();
        MainQueue::async([weak, this, loaded = std::move(loaded)] {
            const std::shared_ptr<State> state = weak.lock();
            // Stopped on the main thread before this runs: `this` may be gone, and nothing may start.
            if (!state || state->isStopped())
                return;
            state->loaded = loaded;
            configLoaded();
        });
    });
}

void EmailWatcher::configLoaded()
{
    const LoadedEmailWatcherConfig &loaded = m_state->loaded;
    switch (loaded.kind) {
    case LoadedEmailWatcherConfig::Kind::ready:
        m_state->config = loaded.config;
        watcherLog(u"Brevane email watcher started, %1 VIP sender(s)"_s.arg(loaded.config.vips.size()));
        // The first poll runs at once instead of after a full interval.
        tick();
        armTimer();
        return;
    case LoadedEmailWatcherConfig::Kind::refused:
        watcherLog(u"Brevane email: watcher off, "_s + troubleCaseName(loaded.trouble));
        // The configuration stays unset here and in the case below, so tick() and perform() return
        // at once and no timer is armed.
        m_state->deliver([trouble = loaded.trouble](const Callbacks &c) { c.onTrouble(trouble); });
        return;
    case LoadedEmailWatcherConfig::Kind::off:
        watcherLog(u"Brevane email: no email.json (or incomplete), email watcher off"_s);
        m_state->deliver([](const Callbacks &c) { c.onUnwatched(); });
        return;
    }
}

void EmailWatcher::armTimer()
{
    // Arms itself again after each tick, also when the tick was skipped because a poll was still
    // running.
    m_pollTimer = m_scheduler.scheduleCoarse(kPollInterval, [this] {
        tick();
        armTimer();
    });
}

void EmailWatcher::tick()
{
    if (!m_state->config || m_stopped)
        return;
    {
        const std::lock_guard guard(m_state->lock);
        // Skipping keeps slow polls from piling up in the queue, where they would run one after
        // another without a pause.
        if (m_state->pollInFlight) {
            watcherLog(u"Brevane email: previous poll still running, skipping this tick"_s);
            return;
        }
        m_state->pollInFlight = true;
    }
    // The configuration is copied on the main thread, so the poll does not read m_state->config
    // from the queue.
    m_state->queue->async([weak = std::weak_ptr<State>(m_state), config = *m_state->config] {
        if (const std::shared_ptr<State> state = weak.lock())
            state->poll(config);
    });
}

// Runs its work once; the destructor calls it again without harm. It does not wait for the queue,
// which the destructor does.
void EmailWatcher::stop()
{
    if (std::exchange(m_stopped, true))
        return;
    m_pollTimer.reset();
    std::shared_ptr<IMAPSession> session;
    std::shared_ptr<GoogleHTTPWorker::Pending> request;
    std::shared_ptr<GoogleHTTPWorker::Pending> tokenRequest;
    {
        // The flag is set and the handles are taken in one step, so work starting at the same
        // moment either sees the flag or is found here. They are stopped after the lock is
        // released, because a completion that takes the lock could not go on while it is held.
        const std::lock_guard guard(m_state->lock);
        m_state->stopped = true;
        session = std::exchange(m_state->activeSession, nullptr);
        request = std::exchange(m_state->activeFeedTask, nullptr);
        tokenRequest = std::exchange(m_state->activeTokenRequest, nullptr);
    }
    if (session)
        session->stop();
    if (request)
        request->cancel();
    if (tokenRequest)
        tokenRequest->cancel();
}

// Actions share the queue with the polls, so one waits for a running poll to end. Unlike ticks
// they are not skipped when the queue is busy.
void EmailWatcher::perform(const QString &name, Action action)
{
    if (!m_state->config || m_stopped)
        return;
    m_state->queue->async(
        [weak = std::weak_ptr<State>(m_state), name, action = std::move(action), config = *m_state->config] {
            if (const std::shared_ptr<State> state = weak.lock())
                state->performAction(name, action, config);
        });
}

void EmailWatcher::archive(const EmailRef &ref)
{
    // A message number means something only within its own mailbox. Used in another, it could
    // archive an unrelated message.
    if (ref.accountID != m_accountID) {
        watcherLog(u"Brevane email: refusing archive for another account's message (routing bug)"_s);
        return;
    }
    std::weak_ptr<State> weak = m_state;
    perform(u"archive"_s, [weak, uid = ref.uid](IMAPSession &session) -> IMAPStatus {
        // Marking as read comes first because both outcomes below build on it, including the
        // notice that says "Marked read" when nothing can be moved.
        const IMAPStatus seen = session.markSeen(uid);
        if (!seen.ok())
            return seen;
        if (const std::optional<QString> mailbox = session.archiveMailbox()) {
            const IMAPResult<IMAPSession::Archived> archived = session.archive(uid, *mailbox);
            if (!archived.ok())
                return archived.error();
            // The copy exists, so the action counts as done, but the user is told why the message
            // is still in the inbox.
            if (archived.value() == IMAPSession::Archived::copiedOnly) {
                watcherLog(
                    u"Brevane email: archived by copy; the original stays in the inbox, flagged deleted"_s);
                if (const std::shared_ptr<State> state = weak.lock()) {
                    state->deliver([](const Callbacks &c) {
                        c.onActionProblem(u"Copied to the archive, but this mail server can't remove one "
                                          "message alone, so it stays in the inbox marked as deleted."_s);
                    });
                }
            }
            return std::monostate {};
        }
        watcherLog(u"Brevane email: no archive mailbox found; marked read only"_s);
        if (const std::shared_ptr<State> state = weak.lock()) {
            state->deliver([](const Callbacks &c) {
                c.onActionProblem(
                    u"Marked read. This mailbox has no Archive folder, so nothing was moved."_s);
            });
        }
        // Returned as a success because the user has just been told the outcome. An error would
        // make performAction() show a second message.
        return std::monostate {};
    });
}

// An empty task on a serial queue runs after those queued before it. Feed answers still under way
// and callbacks waiting for the main thread are not covered.
void EmailWatcher::waitForQueueForTesting()
{
    m_state->queue->sync([] {});
}

} // namespace brevane

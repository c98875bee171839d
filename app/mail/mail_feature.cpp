/*
 * Wires mailboxes to cards: each account with a non-blank address gets its own watcher, whose
 * callbacks turn mail, codes and troubles into cards or a posted code. Notifications drive it the
 * other way, as a settings change leads to a delayed rebuild of the watchers, and a card's button
 * is matched to the watcher of its account. The watchers borrow the token, HTTP and card objects
 * through raw pointers, so they have to be gone before those are. No watcher is built until the
 * engines have started.
 */
#include "app/mail/mail_feature.h"

#include "app/base/app_context.h"
#include "app/base/keychain.h"
#include "app/cards/cards_feature.h"
#include "app/mail/email_store.h"
#include "app/mail/google_tokens.h"
#include "app/mail/mail_cards.h"
#include "platform/desktop/scheme_handlers.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"

#include <QSet>

#include <algorithm>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// An empty address counts as blank too, since the loop then finds nothing to reject. Only spaces
// and tabs are skipped; a line break makes the address non-blank.
bool isBlankAddress(const QString &text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

// Registers the defaults before reading, so that a setting nobody has saved reads as its default.
// One call does both because m_google is const and must be filled in the initialiser list.
GoogleServiceSettings registeredGoogleSettings(UserDefaults &defaults)
{
    GoogleServiceSettings::registerDefaults(defaults);
    return GoogleServiceSettings::read(defaults);
}

} // namespace

// Members are built in the order the header declares them: m_google and m_http come before
// m_tokens, which is given both.
MailFeature::MailFeature(AppContext &context, CardsFeature &cards, PostOTP postOTP, Options options)
    : m_context(context)
    , m_postOTP(std::move(postOTP))
    , m_options(std::move(options))
    , m_google(registeredGoogleSettings(context.defaults))
    , m_http(std::make_unique<GoogleHTTPWorker>(m_options.httpLimit, m_options.extraCaCertificates))
    , m_tokens(std::make_unique<GoogleTokens>(m_google.oauth, *context.keychain, context.defaults,
          context.sharedAlerts(), *m_http, [&scheduler = context.scheduler] { return scheduler.now(); }))
    , m_store(std::make_unique<EmailStore>(context.notifications, *context.keychain, context.sharedAlerts()))
    , m_cards(std::make_unique<MailCards>(cards.model(), cards.settings()))
{
    // A raw pointer is enough here: the store is declared after the tokens, so it is destroyed
    // first, and the destructor clears this hook as well.
    m_store->googleSignOut = [tokens = m_tokens.get()] { tokens->signOut(); };
    // Shares ownership of the flag and reads it at each call. Until the desktop query has
    // answered, it is false.
    m_cards->messageLinksOpen = [answer = m_messageLinksOpen] { return answer->load(); };
}

// Sources of new work go first: without observers or a pending reload, nothing can rebuild
// watchers while they are being torn down.
MailFeature::~MailFeature()
{
    m_observers.clear();
    m_reloadWork.reset();
    m_http->abortAll();
    for (const std::unique_ptr<EmailWatcher> &watcher : m_watchers)
        watcher->stop();
    m_watchers.clear();
    m_signIn.reset();
    m_store->googleSignOut = {};
}

QList<LaunchStep> MailFeature::terminationSteps()
{
    // Before the run is marked as ended cleanly (see the Messages watcher's step).
    // Nothing waits for Google at quit: a slow endpoint would hold the exit up to the request's deadline.
    return {{u"stopEmailWatchers"_s, [this] {
                 // A reload still pending would otherwise build fresh watchers after these were
                 // stopped. The stopped ones stay in m_watchers, so the destructor calls stop() on
                 // them a second time.
                 m_reloadWork.reset();
                 m_http->abortAll();
                 for (const std::unique_ptr<EmailWatcher> &watcher : m_watchers)
                     watcher->stop();
             }}};
}

QList<LaunchStep> MailFeature::launchSteps()
{
    return {
        {u"startEngines"_s, [this] { startEngines(); }},
        {u"registerObservers"_s,
            [this] {
                NotificationCenter &center = m_context.notifications;
                m_observers.push_back(center.observe(QString::fromLatin1(kEmailChangedNotification), nullptr,
                    [this](const QVariantMap &) { emailChanged(); }));
                m_observers.push_back(center.observe(QString::fromLatin1(kEmailMarkReadNotification), nullptr,
                    [this](const QVariantMap &userInfo) { markRead(userInfo); }));
                m_observers.push_back(center.observe(QString::fromLatin1(kEmailArchiveNotification), nullptr,
                    [this](const QVariantMap &userInfo) { archive(userInfo); }));
            }},
    };
}

void MailFeature::startEngines()
{
    // The flag is raised before the reload because reloadEmailWatchers() does nothing while it is
    // false. A second call finds it already true and leaves the running watchers alone.
    if (std::exchange(m_enginesStarted, true))
        return;
    reloadEmailWatchers();
}

// Asked once, when the first mailbox is watched: xdg-mime is a shell script whose query costs about
// a second of processor time in the programs it runs, too much for every start of a person with no
// mailbox, and only a mail card uses the answer.
void MailFeature::askWhetherMessageLinksOpen()
{
    // The queue doubles as the mark that the question was asked, so later reloads do not ask
    // again.
    if (m_desktopQueue)
        return;
    m_desktopQueue = m_context.makeQueue(u"com.brevane.email.links"_s);
    // The job holds the shared flag and not this object, so storing the answer does not depend on
    // the feature still existing.
    m_desktopQueue->async([answer = m_messageLinksOpen] {
        const bool opens = SchemeHandlers::hasDefault(u"message"_s);
        answer->store(opens);
        if (!opens)
            qCInfo(
                lcMail, "Brevane email: no program opens message: links here; mail cards open the web link");
    });
}

void MailFeature::startGoogleSignIn(GoogleSignIn::Completion completion)
{
    // Ends the earlier sign-in even when the check below then refuses the new one. In that case
    // the completion runs before this method returns.
    m_signIn.reset();
    if (!m_google.canSignIn()) {
        completion(u"Google sign-in is not set up: no OAuth client is configured for Brevane."_s);
        return;
    }
    m_signIn = std::make_unique<GoogleSignIn>(m_google.oauth, m_google.consent, *m_context.keychain,
        *m_tokens, *m_http, m_context.scheduler, *m_context.urlOpener);
    m_signIn->start(std::move(completion));
}

// Counts the store's accounts, not the running watchers: three accounts of which one has a blank
// address give 2.
qsizetype MailFeature::mailboxCount() const
{
    return std::count_if(m_store->accounts().cbegin(), m_store->accounts().cend(),
        [](const EmailAccount &account) { return !isBlankAddress(account.address); });
}

// The callbacks keep a copy of the account as it was at this moment; an edited account reaches
// them only when the watcher is rebuilt.
std::unique_ptr<EmailWatcher> MailFeature::makeEmailWatcher(const EmailAccount &account)
{
    MailCards *cards = m_cards.get();
    EmailWatcher::Callbacks callbacks {
        .onNew =
            [this, cards, account](const QString &sender, const QString &text,
                const std::optional<QString> &link, const std::optional<QString> &messageID,
                const std::optional<EmailRef> &ref) {
                // The count is taken when the mail arrives, not when the watcher was made.
                cards->postVIPMail(account, mailboxCount(), sender, text, link, messageID, ref);
            },
        .onOTP = [post = m_postOTP](const QString &code, const QString &from) { post(code, from); },
        .onTrouble = [cards, account](EmailTrouble trouble) { cards->postTrouble(trouble, account); },
        .onRecovered = [cards, account] { cards->recovered(account); },
        .onActionProblem = [cards, account](
                               const QString &problem) { cards->postActionProblem(problem, account); },
        .onUnwatched = [cards, id = account.id] { cards->dismissTrouble(id); },
    };
    EmailWatcher::Services services {
        .keychain = *m_context.keychain,
        .scheduler = m_context.scheduler,
        .googleTokens = m_tokens.get(),
        .http = m_http.get(),
        .gmailWebHost = m_google.gmailWebHost,
        .imap = m_options.imap,
        .imapServerForTesting = m_options.imapServerForTesting,
    };
    auto watcher = std::make_unique<EmailWatcher>(account.id, std::move(callbacks), std::move(services),
        m_context.makeQueue(u"com.brevane.email.imap"_s));
    watcher->start();
    return watcher;
}

void MailFeature::reloadEmailWatchers()
{
    if (!m_enginesStarted)
        return;
    for (const std::unique_ptr<EmailWatcher> &watcher : m_watchers)
        watcher->stop();
    // All old watchers are stopped and destroyed before the first new one starts, so no mailbox
    // has two at once.
    m_watchers.clear();
    QSet<QString> watched;
    for (const EmailAccount &account : m_store->accounts()) {
        if (isBlankAddress(account.address))
            continue;
        m_watchers.push_back(makeEmailWatcher(account));
        watched.insert(account.id);
    }
    // A mailbox whose address was blanked is missing from this set just like a deleted one.
    m_cards->keepTroubleOf(watched);
    if (!m_watchers.empty())
        askWhetherMessageLinksOpen();
    qCInfo(lcMail, "Brevane email: %d account watcher(s) running", int(m_watchers.size()));
}

void MailFeature::emailChanged()
{
    // Replacing the held work drops the previous timer, so each save restarts the wait: saves at
    // 0, 0.3 and 0.6 s give one reload at 1.1 s.
    m_reloadWork = m_context.scheduler.schedule(kReloadDelay, [this] {
        m_reloadWork.reset();
        // Must precede the rebuild, which takes its accounts from the store.
        m_store->reloadAfterSave();
        reloadEmailWatchers();
    });
}

// Returns null unless the card names an integer uid and the id of a watched account. The pointer
// belongs to m_watchers and is good only until the next reload, so callers use it at once.
EmailWatcher *MailFeature::resolveCardAction(const QVariantMap &userInfo, qint64 &uid) const
{
    const QVariant uidValue = userInfo.value(u"uid"_s);
    // The type is checked because toLongLong() would turn a missing value into 0 and accept text
    // such as "12".
    switch (uidValue.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        break;
    default:
        return nullptr;
    }
    const QVariant accountValue = userInfo.value(u"accountID"_s);
    if (accountValue.typeId() != QMetaType::QString)
        return nullptr;
    uid = uidValue.toLongLong();
    const QString accountID = accountValue.toString();
    for (const std::unique_ptr<EmailWatcher> &watcher : m_watchers) {
        if (watcher->accountID() == accountID)
            return watcher.get();
    }
    qCInfo(lcMail, "Brevane email: card action for an account that is no longer configured; ignoring");
    return nullptr;
}

void MailFeature::markRead(const QVariantMap &userInfo)
{
    qint64 uid = 0;
    EmailWatcher *watcher = resolveCardAction(userInfo, uid);
    if (!watcher)
        return;
    // The uid is captured by value, so the action does not depend on this call's locals when the
    // watcher runs it with a session.
    watcher->perform(u"mark read"_s, [uid](IMAPSession &session) { return session.markSeen(uid); });
}

void MailFeature::archive(const QVariantMap &userInfo)
{
    qint64 uid = 0;
    EmailWatcher *watcher = resolveCardAction(userInfo, uid);
    if (!watcher)
        return;
    watcher->archive(EmailRef {watcher->accountID(), uid});
}

} // namespace brevane

#pragma once

#include "app/base/feature.h"
#include "app/mail/email_watcher.h"
#include "app/mail/google_service_settings.h"
#include "app/mail/google_sign_in.h"
#include "platform/notifications/notification_center.h"

#include <QSslCertificate>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace brevane {

class AppContext;
struct EmailAccount;
class CardsFeature;
class EmailStore;
class GoogleHTTPWorker;
class GoogleTokens;
class MailCards;
class ScheduledWork;
class SerialQueue;

// The mail area: the mailbox settings, the Google sign-in and its tokens, one e-mail watcher per
// mailbox with an address (started at "startEngines", all rebuilt 0.5 s after the last of a burst
// of settings saves), the cards they report, and the mark-read and archive buttons of mail cards.
// Main thread only.
class MailFeature final : public Feature
{
public:
    // How the watchers and Google's endpoints are reached; the defaults are the production ones.
    struct Options
    {
        IMAPSession::Options imap = {};
        // Authorities trusted besides the system's by the HTTPS requests (tests trust their own CA).
        QList<QSslCertificate> extraCaCertificates = {};
        // The wall-clock limit of one blocking token request.
        std::chrono::milliseconds httpLimit {30000};
        // Where every mailbox's IMAP server is instead of its provider's (tests: a local server).
        std::function<std::pair<QString, quint16>()> imapServerForTesting = {};
    };
    // Where a code found in mail goes: the cards of texts' codes, with their routing and rate limit.
    using PostOTP = std::function<void(const QString &code, const QString &from)>;

    static constexpr double kReloadDelay = 0.5;

    MailFeature(AppContext &context, CardsFeature &cards, PostOTP postOTP, Options options);
    ~MailFeature() override;
    Q_DISABLE_COPY_MOVE(MailFeature)

    [[nodiscard]] EmailStore &emailStore() { return *m_store; }
    [[nodiscard]] GoogleTokens &googleTokens() { return *m_tokens; }
    [[nodiscard]] MailCards &mailCards() { return *m_cards; }
    [[nodiscard]] const std::vector<std::unique_ptr<EmailWatcher>> &watchers() const { return m_watchers; }
    [[nodiscard]] bool enginesStarted() const { return m_enginesStarted; }

    [[nodiscard]] QList<LaunchStep> launchSteps() override;
    [[nodiscard]] QList<LaunchStep> terminationSteps() override;

    // Starts a Google sign-in (Preferences); a sign-in still running is abandoned. Without a client
    // id in the settings it completes at once with the reason.
    void startGoogleSignIn(GoogleSignIn::Completion completion);

    // Stops every watcher and builds one per mailbox with an address.
    void reloadEmailWatchers();
    void askWhetherMessageLinksOpen();
    // "BrevaneEmailChanged": one reload 0.5 s after the last of a burst.
    void emailChanged();
    // "BrevaneEmailMarkRead" and "BrevaneEmailArchive".
    void markRead(const QVariantMap &userInfo);
    void archive(const QVariantMap &userInfo);

private:
    void startEngines();
    [[nodiscard]] std::unique_ptr<EmailWatcher> makeEmailWatcher(const EmailAccount &account);
    [[nodiscard]] qsizetype mailboxCount() const;
    [[nodiscard]] EmailWatcher *resolveCardAction(const QVariantMap &userInfo, qint64 &uid) const;

    AppContext &m_context;
    const PostOTP m_postOTP;
    const Options m_options;
    const GoogleServiceSettings m_google;
    std::unique_ptr<GoogleHTTPWorker> m_http;
    std::unique_ptr<GoogleTokens> m_tokens;
    std::unique_ptr<EmailStore> m_store;
    std::unique_ptr<MailCards> m_cards;
    std::unique_ptr<GoogleSignIn> m_signIn;
    std::vector<std::unique_ptr<EmailWatcher>> m_watchers;
    std::unique_ptr<ScheduledWork> m_reloadWork;
    // Answers whether "message:" links open anywhere; asked once, off the main thread.
    std::unique_ptr<SerialQueue> m_desktopQueue;
    std::shared_ptr<std::atomic<bool>> m_messageLinksOpen = std::make_shared<std::atomic<bool>>(false);
    bool m_enginesStarted = false;
    std::vector<ObservationToken> m_observers;
};

} // namespace brevane

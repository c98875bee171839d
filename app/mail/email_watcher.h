#pragma once

#include "app/mail/imap_session.h"
#include "core/mail/email_ref.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace brevane {

class GoogleHTTPWorker;
class GoogleTokens;
class Keychain;
class Scheduler;
class ScheduledWork;
class SerialQueue;

// Why a mailbox is not being watched properly; the shell turns each case into the text of its card.
enum class EmailTrouble {
    authRejected,
    unreachable,
    serverChanged,
    keychainDenied,
    noServer,
};

// Watches one mailbox: every 60 s (on the main thread's scheduler) a poll on the watcher's own serial
// queue signs in over IMAP, finds the unseen messages that arrived since the last look, reads four
// header fields of at most ten of them and reports mail from an e-mail VIP and codes in subjects. A
// Gmail mailbox with an app password falls back to the Gmail feed when IMAP fails. Repeated failures
// are reported once per streak, and so is the recovery. The two actions of a mail card (mark read,
// archive) run on fresh IMAP sessions on the same queue, so they never overlap a poll.
//
// Its configuration (email.json and the mailbox's password) is read on the queue when it starts,
// never on the main thread, since the keyring may block. Made, started and stopped on the main
// thread; callbacks run there, in the order they were issued, and never after stop() returned. A
// stopped watcher is never started again: the shell makes a new one.
class EmailWatcher
{
public:
    struct Callbacks
    {
        // VIP mail: display sender, text, web link, Message-ID, the message's reference.
        std::function<void(const QString &, const QString &, const std::optional<QString> &,
            const std::optional<QString> &, const std::optional<EmailRef> &)>
            onNew;
        // A code and the sender's address.
        std::function<void(const QString &, const QString &)> onOTP;
        std::function<void(EmailTrouble)> onTrouble;
        std::function<void()> onRecovered;
        // A mark-read or archive that did not do what the user asked.
        std::function<void(const QString &)> onActionProblem;
        // There is nothing to watch for this account.
        std::function<void()> onUnwatched;
    };

    // What the watcher works with besides its account; each outlives the watcher.
    struct Services
    {
        Keychain &keychain;
        Scheduler &scheduler;
        // The Google sign-in's tokens; none gives the mailbox that signs in with Google a token error.
        GoogleTokens *googleTokens = nullptr;
        // The feed's requests; none leaves a feed mailbox to count its IMAP failures alone.
        GoogleHTTPWorker *http = nullptr;
        // Gmail's web host: the feed's endpoint and the links of Gmail mail.
        QString gmailWebHost = {};
        IMAPSession::Options imap = {};
        // Where every mailbox's IMAP server is instead of its provider's, asked for each session
        // (tests: local servers).
        std::function<std::pair<QString, quint16>()> imapServerForTesting = {};
    };

    // An action on an open session whose INBOX is selected.
    using Action = std::function<IMAPStatus(IMAPSession &)>;

    static constexpr double kPollInterval = 60;
    static constexpr double kIMAPRetryInterval = 1800;
    // The newest new messages whose headers one poll reads.
    static constexpr qsizetype kMaxFetched = 10;

    EmailWatcher(
        QString accountID, Callbacks callbacks, Services services, std::unique_ptr<SerialQueue> queue);
    ~EmailWatcher();
    Q_DISABLE_COPY_MOVE(EmailWatcher)

    [[nodiscard]] const QString &accountID() const { return m_accountID; }

    // Loads the configuration on the queue; when it is ready, polls at once and then every 60 s.
    void start();
    // Idempotent. A running poll's session is cut, a running feed request cancelled.
    void stop();
    // Runs `action` on a fresh session of this mailbox; `name` ("mark read", "archive") names it in
    // the log and in the problem text. Does nothing before the configuration is loaded.
    void perform(const QString &name, Action action);
    // Marks the message read and moves it to the archive mailbox; refused for another account's message.
    void archive(const EmailRef &ref);

    // Waits until the work queued so far (polls, actions, feed answers) has run; its callbacks are
    // then queued to the main thread.
    void waitForQueueForTesting();
    // Whether the configuration was loaded and polling began.
    [[nodiscard]] bool isPollingForTesting() const { return m_pollTimer != nullptr; }

    struct State;

private:
    void configLoaded();
    void tick();
    void armTimer();

    const QString m_accountID;
    Scheduler &m_scheduler;
    std::shared_ptr<State> m_state;
    std::unique_ptr<ScheduledWork> m_pollTimer;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace brevane

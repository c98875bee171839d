#pragma once

#include "app/base/keychain.h"
#include "core/mail/email_account.h"
#include "platform/secrets/secret_store.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class UserAlerts;
class NotificationCenter;

// Posted on the store's notification centre after every save of the mailboxes.
inline constexpr char kEmailChangedNotification[] = "BrevaneEmailChanged";

// The answer to "what is this mailbox's password?".
struct EmailCredentialLookup
{
    enum class Kind {
        // Bound to the mailbox's current server (or just bound to it).
        password,
        // The secret store refused the read; `status` says how.
        keychainDenied,
        // Nothing stored, or an empty value.
        none,
        // Stored, but bound to another server than the mailbox now names.
        serverChanged,
        // The mailbox names no usable host, so no destination can be formed.
        noServer,
    };

    Kind kind = Kind::none;
    QString password = {};
    SecretStatus status = SecretStatus::ok;

    bool operator==(const EmailCredentialLookup &) const = default;
};

// The read path of a watcher, on its own queue: blocking, touches only the keychain.
namespace EmailCredential {

[[nodiscard]] EmailCredentialLookup lookup(Keychain &keychain, const EmailAccount &account);

} // namespace EmailCredential

// One row of the e-mail VIP editor.
struct EmailVIPRow
{
    QUuid id;
    QString address;

    bool operator==(const EmailVIPRow &) const = default;
};

// The mailbox settings: the mailboxes and e-mail VIPs (email.json in the configuration folder)
// and one app password per mailbox (only in the secret store, bound to the server it was entered
// for, so it is never sent to another). Made once by the mail feature; edited by Preferences; every
// save posts "BrevaneEmailChanged", on which the shell reloads the store and rebuilds the watchers.
// Main thread only. The secret store is never waited for on the main thread: load() and save()
// hand their reads and writes to the keychain's queue and finish when it answers.
class EmailStore : public QObject
{
    Q_OBJECT

public:
    // Loads at once. `keychain` and `notifications` outlive the store.
    EmailStore(NotificationCenter &notifications, Keychain &keychain, std::weak_ptr<UserAlerts> alerts,
        QObject *parent = nullptr);
    ~EmailStore() override;
    Q_DISABLE_COPY_MOVE(EmailStore)

    [[nodiscard]] const QList<EmailAccount> &accounts() const { return m_accounts; }
    // Editing a mailbox's host, port, address or provider (Preferences' bindings).
    void setAccount(const EmailAccount &account);
    [[nodiscard]] const QHash<QString, QString> &passwords() const { return m_passwords; }
    // The password field: marks the mailbox's password as typed since the last load.
    void setPassword(const QString &accountID, const QString &password);
    // Only keychainDenied, serverChanged and noServer are kept here.
    [[nodiscard]] const QHash<QString, EmailCredentialLookup> &passwordProblems() const
    {
        return m_passwordProblems;
    }
    [[nodiscard]] const QList<EmailVIPRow> &vipRows() const { return m_vipRows; }
    void setVIPRows(QList<EmailVIPRow> rows);
    [[nodiscard]] QStringList vipAddresses() const;
    // The first gmail mailbox that signs in with Google.
    [[nodiscard]] std::optional<QString> googleSignInAccountID() const;
    // email.json in the configuration folder.
    [[nodiscard]] const QString &url() const { return m_url; }
    // The keyring has not answered all of the last load's reads yet.
    [[nodiscard]] bool loading() const { return m_pendingReads > 0; }

    // Reads the file, then each mailbox's password from the keyring (answers arrive later).
    void load();
    // Stores typed passwords, then writes the file and posts "BrevaneEmailChanged". `done` gets true
    // only when the file was written and every password stored; it runs on the main thread, after
    // the keyring answered (at once when there was nothing to store).
    void save(std::function<void(bool ok)> done = {});

    // The shell's answer to "BrevaneEmailChanged", half a second after a save: load() again, so the
    // editors show what was written. After a save that failed (the file, or a password) the edits stay
    // on screen instead, unsaved, for the user to save again: reloading would put back what the file
    // and the keyring hold and lose what the user typed.
    void reloadAfterSave();
    // The last save did not write everything; cleared by the next save that does.
    [[nodiscard]] bool lastSaveFailed() const { return m_lastSaveFailed; }
    // Signs out of Google (revoking the grant); the mail feature installs it. Removing the mailbox
    // that signs in with Google calls it.
    std::function<void()> googleSignOut;

    [[nodiscard]] EmailAccount addAccount();
    void removeAccount(const QString &id);
    [[nodiscard]] bool setUsesOAuth(bool usesOAuth, const QString &accountID);
    void removeVIP(const QUuid &rowID);

Q_SIGNALS:
    void accountsChanged();
    void passwordsChanged();
    void passwordProblemsChanged();
    void vipRowsChanged();
    void loadingChanged();

private:
    struct SaveRun;

    void passwordRead(const EmailAccount &account, const QString &destination,
        const Keychain::ReadResult &stored, const QString &legacyPassword);
    void readFinished();
    void finishSave(const std::shared_ptr<SaveRun> &run);

    NotificationCenter &m_notifications;
    Keychain &m_keychain;
    std::weak_ptr<UserAlerts> m_alerts;
    const QString m_url;
    QList<EmailAccount> m_accounts;
    QHash<QString, QString> m_passwords;
    QHash<QString, EmailCredentialLookup> m_passwordProblems;
    QList<EmailVIPRow> m_vipRows;
    QHash<QString, QString> m_loadedDestinations;
    QSet<QString> m_editedPasswords;
    // Answers of an older load are dropped.
    quint64 m_loadGeneration = 0;
    int m_pendingReads = 0;
    bool m_rewriteAfterLoad = false;
    bool m_lastSaveFailed = false;
    // A rewrite that drops the legacy password is tried once per run, so a file that cannot be
    // written does not bring its alert back at every reload.
    bool m_legacyRewriteTried = false;
};

} // namespace brevane

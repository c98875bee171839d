/*
 * Holds the mailbox accounts, VIP addresses and app passwords in memory and moves them between
 * email.json and the keyring, where a password is stored together with the server it is for.
 * Loading reads the file at once, then starts a keyring read for each mailbox that names a server;
 * the answers fill in passwords or problems later. Saving hands its keyring writes over first and
 * writes the file once the last has answered. The server a password was loaded for and the set of
 * retyped passwords link the two: they decide whether a password may follow its mailbox to another
 * server.
 */
#include "app/mail/email_store.h"

#include "app/base/config_files.h"
#include "core/cards/bound_secret.h"
#include "platform/alerts/user_alerts.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/logging.h"
#include "platform/notifications/notification_center.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>

#include <memory>

namespace brevane {

namespace {

const QString kEmailLegacyPasswordKey = QStringLiteral("appPassword");

void emailLog(const QString &line)
{
    qCInfo(lcMail).noquote() << line;
}

// "imaps://host:port" of the mailbox's server; none when it names no host.
std::optional<QString> mailboxDestination(const EmailAccount &account)
{
    return BoundSecret::emailDestination(account.resolvedHost(), account.resolvedPort());
}

void logPasswordForOtherServer()
{
    emailLog(QStringLiteral(
        "Brevane email: the saved password is for a different server than email.json names; not sending it"));
}

// Also serves as the completion callback of an asynchronous keyring save. A failure stays silent
// because the password is used anyway, and a later read that still finds the entry unbound tries
// again.
void logPasswordBound(bool saved)
{
    if (saved)
        emailLog(QStringLiteral("Brevane email: bound the saved app password to its server"));
}

QString mailboxLabels(const QStringList &labels)
{
    return labels.join(QStringLiteral(", "));
}

} // namespace

// Reads the keyring within the call and touches no store state. The server is worked out first, so
// a mailbox without one ends before the keyring is asked.
EmailCredentialLookup EmailCredential::lookup(Keychain &keychain, const EmailAccount &account)
{
    using Kind = EmailCredentialLookup::Kind;
    const std::optional<QString> destination = mailboxDestination(account);
    if (!destination)
        return {Kind::noServer};
    const Keychain::ReadResult stored = keychain.read(account.keychainAccount());
    // A read that failed is reported apart from an entry that is missing or empty, and carries the
    // keyring's status, so that a refusal is not taken for "no password saved".
    if (stored.kind == Keychain::ReadResult::Kind::failed)
        return {Kind::keychainDenied, {}, stored.status};
    if (stored.kind == Keychain::ReadResult::Kind::missing || stored.text.isEmpty())
        return {Kind::none};
    const BoundSecret::Stored decoded = BoundSecret::decode(stored.text);
    switch (decoded.kind()) {
    case BoundSecret::Stored::Kind::bound: {
        const BoundSecret bound = *decoded.boundSecret();
        if (bound.destination != *destination) {
            logPasswordForOtherServer();
            return {Kind::serverChanged};
        }
        return {Kind::password, bound.secret};
    }
    case BoundSecret::Stored::Kind::unbound: {
        const QString plain = *decoded.unboundText();
        // An entry without a server is tied to the one the mailbox names now. The password is
        // returned whether or not this write succeeds.
        logPasswordBound(
            keychain.save(BoundSecret {plain, *destination}.encoded(), account.keychainAccount()));
        return {Kind::password, plain};
    }
    case BoundSecret::Stored::Kind::unusable:
        break;
    }
    // Marked as bound but malformed: its destination cannot be trusted, so it counts as absent.
    return {Kind::none};
}

// State of one save, shared by the keyring callbacks through a shared_ptr and so alive until the
// last of them is gone. The two lists hold display names for the warning; file is the JSON as it
// stood when the save began, so later edits wait for the next save.
struct EmailStore::SaveRun
{
    int pending = 0;
    QStringList noServer;
    QStringList refused;
    QJsonObject file;
    std::function<void(bool)> done;
};

EmailStore::EmailStore(
    NotificationCenter &notifications, Keychain &keychain, std::weak_ptr<UserAlerts> alerts, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_keychain(keychain)
    , m_alerts(std::move(alerts))
    , m_url(ConfigFiles::directory() + QStringLiteral("/email.json"))
{
    // Last, because it reads m_url and uses the other members. Passwords may still be outstanding
    // when the constructor returns.
    load();
}

EmailStore::~EmailStore() = default;

// Replaces the account with the same id; an unknown id is ignored, so new accounts have to come
// through addAccount.
void EmailStore::setAccount(const EmailAccount &account)
{
    for (EmailAccount &existing : m_accounts) {
        if (existing.id == account.id) {
            if (existing == account)
                return;
            existing = account;
            Q_EMIT accountsChanged();
            return;
        }
    }
}

void EmailStore::setPassword(const QString &accountID, const QString &password)
{
    // Marked before the equality check on purpose: typing the same password again after changing
    // the server changes no text, but it is what lets save bind the password to the new server.
    m_editedPasswords.insert(accountID);
    // value() gives an empty string for a missing id too, so contains() is needed to tell "nothing
    // entered" from "entered as empty". The latter has to be recorded, as save then deletes the
    // keyring entry.
    if (m_passwords.value(accountID) == password && m_passwords.contains(accountID))
        return;
    m_passwords.insert(accountID, password);
    Q_EMIT passwordsChanged();
}

void EmailStore::setVIPRows(QList<EmailVIPRow> rows)
{
    if (m_vipRows == rows)
        return;
    m_vipRows = std::move(rows);
    Q_EMIT vipRowsChanged();
}

QStringList EmailStore::vipAddresses() const
{
    QStringList addresses;
    for (const EmailVIPRow &row : m_vipRows)
        addresses << row.address;
    return addresses;
}

// The first match in list order wins when several Gmail accounts use OAuth.
std::optional<QString> EmailStore::googleSignInAccountID() const
{
    for (const EmailAccount &account : m_accounts) {
        if (account.provider == EmailProvider::gmail && account.usesOAuth)
            return account.id;
    }
    return std::nullopt;
}

void EmailStore::load()
{
    // Answers to an earlier load carry an older number and are dropped. That is why the count can
    // restart at zero: if two reads of the first load answered during a second one, they would
    // otherwise use up its count and end the loading early.
    const quint64 generation = ++m_loadGeneration;
    const int pendingBefore = m_pendingReads;
    m_pendingReads = 0;

    QString legacyPassword;
    if (QFile file(m_url); file.exists()) {
        std::optional<QString> error;
        QJsonObject object;
        bool usable = false;
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
        } else {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
            if (parseError.error != QJsonParseError::NoError)
                error = parseError.errorString();
            // Valid JSON that is not an object, such as [1], leaves error unset but is still not
            // usable, so it is quarantined like a file that fails to open or parse.
            usable = document.isObject();
            object = document.object();
        }
        if (usable) {
            const EmailAccountStore::Decoded decoded = EmailAccountStore::decode(object);
            if (m_accounts != decoded.accounts) {
                m_accounts = decoded.accounts;
                Q_EMIT accountsChanged();
            }
            QList<EmailVIPRow> rows;
            // Rows get fresh ids on each load, so a row id kept from before a reload no longer
            // matches anything in removeVIP.
            for (const QString &vip : decoded.vips)
                rows << EmailVIPRow {QUuid::createUuid(), vip};
            m_vipRows = rows;
            Q_EMIT vipRowsChanged();
            const QJsonValue legacy = object.value(kEmailLegacyPasswordKey);
            legacyPassword = legacy.isString() ? legacy.toString() : QString();
        } else {
            // The store keeps what it had; the next save replaces the file.
            ConfigFiles::quarantineDamaged(m_url, error, m_alerts);
        }
    }

    QSet<QString> ids;
    for (const EmailAccount &account : m_accounts)
        ids.insert(account.id);
    const qsizetype passwordCount = m_passwords.size();
    // Passwords of mailboxes that are gone are dropped here; those of remaining ones stay in place
    // until their keyring answer arrives.
    m_passwords.removeIf([&](const auto &entry) { return !ids.contains(entry.key()); });
    if (m_passwords.size() != passwordCount)
        Q_EMIT passwordsChanged();
    m_passwordProblems.clear();
    m_loadedDestinations.clear();
    m_editedPasswords.clear();
    m_rewriteAfterLoad = !legacyPassword.isEmpty();

    for (const EmailAccount &account : m_accounts) {
        const std::optional<QString> destination = mailboxDestination(account);
        if (!destination) {
            m_passwordProblems.insert(account.id, {EmailCredentialLookup::Kind::noServer});
            continue;
        }
        ++m_pendingReads;
        // The account and destination are captured by value, so the answer is judged against the
        // server named when the read began. The QPointer covers a store destroyed before the
        // answer.
        m_keychain.read(account.keychainAccount(),
            [store = QPointer<EmailStore>(this), generation, account, destination = *destination,
                legacyPassword](const Keychain::ReadResult &stored) {
                if (!store || store->m_loadGeneration != generation)
                    return;
                // Must come before readFinished, which may start a save that needs the password
                // just taken.
                store->passwordRead(account, destination, stored, legacyPassword);
                store->readFinished();
            });
    }
    Q_EMIT passwordProblemsChanged();
    if ((pendingBefore > 0) != (m_pendingReads > 0))
        Q_EMIT loadingChanged();
    // With no read to wait for, the count is raised to 1 so that readFinished brings it back to 0
    // and takes the same closing path, including the rewrite of the file.
    if (m_pendingReads == 0) {
        ++m_pendingReads;
        readFinished();
    }
}

void EmailStore::passwordRead(const EmailAccount &account, const QString &destination,
    const Keychain::ReadResult &stored, const QString &legacyPassword)
{
    using Kind = EmailCredentialLookup::Kind;
    // Removing the password from memory also makes save skip this mailbox, which leaves its
    // keyring entry untouched.
    const auto withhold = [&](EmailCredentialLookup problem) {
        if (m_passwords.remove(account.id) > 0)
            Q_EMIT passwordsChanged();
        m_passwordProblems.insert(account.id, problem);
        Q_EMIT passwordProblemsChanged();
    };
    // Records the server along with the password; save compares it with the server the mailbox
    // names by then.
    const auto take = [&](const QString &password) {
        m_passwords.insert(account.id, password);
        m_loadedDestinations.insert(account.id, destination);
        Q_EMIT passwordsChanged();
    };

    if (stored.kind == Keychain::ReadResult::Kind::failed) {
        withhold({Kind::keychainDenied, {}, stored.status});
        return;
    }
    if (stored.kind == Keychain::ReadResult::Kind::found && !stored.text.isEmpty()) {
        const BoundSecret::Stored decoded = BoundSecret::decode(stored.text);
        if (decoded.kind() == BoundSecret::Stored::Kind::bound) {
            const BoundSecret bound = *decoded.boundSecret();
            if (bound.destination != destination) {
                logPasswordForOtherServer();
                withhold({Kind::serverChanged});
            } else {
                take(bound.secret);
            }
            return;
        }
        if (decoded.kind() == BoundSecret::Stored::Kind::unbound) {
            const QString plain = *decoded.unboundText();
            take(plain);
            m_keychain.save(
                BoundSecret {plain, destination}.encoded(), account.keychainAccount(), logPasswordBound);
            return;
        }
        // Marked as bound but malformed: counts as nothing stored.
    }
    // Reached only when the keyring answered but held nothing usable. A failed read has returned
    // above, so the file's password cannot overwrite an entry that merely could not be read.
    if (account.id == EmailAccount::legacyID && !legacyPassword.isEmpty()) {
        take(legacyPassword);
        m_keychain.save(
            BoundSecret {legacyPassword, destination}.encoded(), account.keychainAccount(), [](bool saved) {
                if (saved)
                    emailLog(QStringLiteral(
                        "Brevane email: migrated app password from email.json to the keyring"));
            });
    }
}

void EmailStore::readFinished()
{
    if (--m_pendingReads > 0)
        return;
    Q_EMIT loadingChanged();
    // The file still holds the password of older versions in the clear: write it without.
    if (m_rewriteAfterLoad && !m_legacyRewriteTried) {
        // Set before saving and not reset here, so a file that keeps its old password after a
        // failed write does not set off another save on each reload.
        m_legacyRewriteTried = true;
        save();
    }
}

// Finishes within this call when no keyring write is needed, otherwise in the callback of the last
// write. The done callback may be empty, and it is not called if the store is destroyed first.
void EmailStore::save(std::function<void(bool ok)> done)
{
    const QList<EmailAccount> normalized = EmailAccountStore::normalized(m_accounts);
    if (normalized != m_accounts) {
        m_accounts = normalized;
        Q_EMIT accountsChanged();
    }

    auto run = std::make_shared<SaveRun>();
    run->done = std::move(done);
    run->file = EmailAccountStore::encode(m_accounts, vipAddresses());
    const auto stored = [store = QPointer<EmailStore>(this), run](const QString &label) {
        return [store, run, label](bool saved) {
            if (!saved)
                run->refused << label;
            // The count drops even when the store is gone; only finishSave needs the store.
            if (--run->pending == 0 && store)
                store->finishSave(run);
        };
    };

    // Every write is handed to the keyring's queue before the first can answer, so the count
    // cannot reach zero early.
    ++run->pending;
    for (const EmailAccount &account : std::as_const(m_accounts)) {
        const auto password = m_passwords.constFind(account.id);
        if (password == m_passwords.constEnd())
            continue;
        const std::optional<QString> destination = mailboxDestination(account);
        const auto loaded = m_loadedDestinations.constFind(account.id);
        // Example: a password loaded for server A, whose mailbox now names B, is skipped unless it
        // was retyped. The same holds when the mailbox no longer names a server. A skipped
        // password is in neither list, so it does not make the save fail.
        if (!m_editedPasswords.contains(account.id) && loaded != m_loadedDestinations.constEnd()
            && (!destination || *destination != *loaded)) {
            // The password was given for the old server; it is not sent to the new one unasked.
            emailLog(QStringLiteral(
                "Brevane email: server changed without re-entering the password; not moving it"));
            continue;
        }
        const QString cleaned = EmailProviders::cleanedAppPassword(account.provider, *password);
        // Saving an empty text is how an entry is deleted. This is tested before the destination,
        // so a password can be cleared even when the mailbox names no server.
        if (cleaned.isEmpty()) {
            ++run->pending;
            m_keychain.save(QString(), account.keychainAccount(), stored(account.displayName()));
        } else if (!destination) {
            run->noServer << account.displayName();
        } else {
            ++run->pending;
            m_keychain.save(BoundSecret {cleaned, *destination}.encoded(), account.keychainAccount(),
                stored(account.displayName()));
        }
    }
    if (--run->pending == 0)
        finishSave(run);
}

void EmailStore::finishSave(const std::shared_ptr<SaveRun> &run)
{
    const bool passwordsStored = run->noServer.isEmpty() && run->refused.isEmpty();
    if (!passwordsStored) {
        emailLog(QStringLiteral("Brevane email: could not save the app password for %1 mailbox(es)")
                     .arg(run->noServer.size() + run->refused.size()));
        QStringList paragraphs;
        if (!run->noServer.isEmpty()) {
            paragraphs << QStringLiteral("Enter the IMAP server for %1 first. Brevane keeps a password only "
                                         "together with the server it is for.")
                              .arg(mailboxLabels(run->noServer));
        }
        if (!run->refused.isEmpty()) {
            paragraphs << QStringLiteral(
                "The keyring refused to store the password for %1. Email VIPs will work "
                "until you quit, then stop. Try saving again, or check Passwords and Keys.")
                              .arg(mailboxLabels(run->refused));
        }
        // The task holds only the weak alerts pointer and the finished text, so it does not depend
        // on the store still existing.
        MainQueue::async([alerts = m_alerts, informative = paragraphs.join(QStringLiteral("\n\n"))] {
            showWarning(alerts, QStringLiteral("Brevane couldn't save your mailbox password"), informative);
        });
    }
    // Written even when a password could not be stored, so that account and VIP changes are not
    // held back by the keyring.
    const bool written = ConfigFiles::writeJSON(run->file, m_url, m_alerts);
    m_lastSaveFailed = !(written && passwordsStored);
    m_notifications.post(QString::fromLatin1(kEmailChangedNotification));
    if (run->done)
        run->done(written && passwordsStored);
}

void EmailStore::reloadAfterSave()
{
    // After a failed save memory is ahead of the disk or the keyring; loading now could replace a
    // newly typed password with the older stored one.
    if (m_lastSaveFailed)
        return;
    load();
}

// Returns a copy: changes to it have to come back through setAccount, and the mailbox reaches the
// file with the next save.
EmailAccount EmailStore::addAccount()
{
    EmailAccount account;
    account.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_accounts << account;
    Q_EMIT accountsChanged();
    return account;
}

void EmailStore::removeAccount(const QString &id)
{
    const auto found = std::find_if(m_accounts.cbegin(), m_accounts.cend(),
        [&](const EmailAccount &account) { return account.id == id; });
    if (found == m_accounts.cend())
        return;
    // The password is deleted at once, while email.json names the mailbox until the next save. The
    // callback captures nothing, so it may run after the store is gone.
    m_keychain.save(QString(), found->keychainAccount(), [](bool removed) {
        if (!removed)
            emailLog(
                QStringLiteral("Brevane email: removed the mailbox but could NOT delete its saved password"));
    });
    if (found->provider == EmailProvider::gmail && found->usesOAuth && googleSignOut)
        googleSignOut();
    if (m_passwords.remove(id) > 0)
        Q_EMIT passwordsChanged();
    if (m_passwordProblems.remove(id) > 0)
        Q_EMIT passwordProblemsChanged();
    // Kept after the last use of found, which points into this list and is invalid once an element
    // is removed.
    m_accounts.removeIf([&](const EmailAccount &account) { return account.id == id; });
    Q_EMIT accountsChanged();
}

// The result tells whether the account exists, not whether anything changed: true also when the
// flag already had this value.
bool EmailStore::setUsesOAuth(bool usesOAuth, const QString &accountID)
{
    for (EmailAccount &account : m_accounts) {
        if (account.id != accountID)
            continue;
        if (account.usesOAuth != usesOAuth) {
            account.usesOAuth = usesOAuth;
            Q_EMIT accountsChanged();
        }
        return true;
    }
    return false;
}

// Matches by row id rather than address, so of two rows with the same address only the chosen one
// goes.
void EmailStore::removeVIP(const QUuid &rowID)
{
    if (m_vipRows.removeIf([&](const EmailVIPRow &row) { return row.id == rowID; }) > 0)
        Q_EMIT vipRowsChanged();
}

} // namespace brevane

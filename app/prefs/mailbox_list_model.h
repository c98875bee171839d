#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class EmailStore;
class Keychain;
class UrlOpener;
class UserDefaults;
struct EmailAccount;

// The Google sign-in as the mailbox editor uses it: `signIn` runs one browser sign-in and calls its
// completion once on the main thread (none on success, else the text the user sees); `signOut`
// forgets the refresh token and cancels it at Google in the background.
struct GoogleSignInActions
{
    std::function<void(std::function<void(std::optional<QString> error)>)> signIn;
    std::function<void()> signOut;
};

// The mailbox cards of the Email VIPs pane, one row per mailbox of the e-mail store, with every value
// a card shows worked out here: which items show for the provider and the Google sign-in state, the
// texts, and the password warning. Edits go into the store's mailboxes at once; removing a mailbox,
// signing in and signing out save the whole store. The sign-in state (running, its error, its result)
// belongs to the pane, shared by every card.
//
// Made by the Preferences window; the store, keychain and defaults outlive it. Main thread. Whether
// a refresh token is stored is read from the keyring off the main thread when the model is made and
// after each sign-in and sign-out, and kept here.
class MailboxListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences window makes the mailbox cards")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    // The provider picker's options, in the store's order of providers.
    Q_PROPERTY(QStringList providerTitles READ providerTitles CONSTANT FINAL)
    Q_PROPERTY(bool googleSigningIn READ googleSigningIn NOTIFY signInStateChanged FINAL)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        RemoveLabelRole,
        ProviderIndexRole,
        AdviceRole,
        ShowAdviceRole,
        AddressRole,
        AddressPlaceholderRole,
        // "signedIn", "taken", "signIn", or "" (not a Gmail mailbox).
        GoogleFormRole,
        // Google refused the stored sign-in (form "signIn" only).
        RefusedWarningRole,
        SignInButtonTextRole,
        SignInEnabledRole,
        // The last failed sign-in's message, shown in form "signIn"; empty for none.
        SignInErrorRole,
        // The last sign-in's result, shown in form "signedIn"; empty for none.
        SignInResultRole,
        SignInResultOkRole,
        ShowPasswordRole,
        PasswordRole,
        // The orange warning under the password; empty for none.
        PasswordWarningRole,
        ShowCustomServerRole,
        HostRole,
        PortRole,
        ShowAppPasswordButtonRole,
    };

    static const QString kRefusedWarning;
    static const QString kTakenNote;
    static const QString kSignedInNote;
    static const QString kSignInHint;
    static const QString kRemovedWhileSigningIn;

    MailboxListModel(EmailStore &store, Keychain &keychain, UserDefaults &defaults, UrlOpener &browser,
        GoogleSignInActions google, QObject *parent = nullptr);
    ~MailboxListModel() override;
    Q_DISABLE_COPY_MOVE(MailboxListModel)

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return rowCount(); }
    [[nodiscard]] static QStringList providerTitles();
    [[nodiscard]] bool googleSigningIn() const { return m_signingIn; }

    // The mailbox counts as signed in with Google: it uses Google sign-in, is a Gmail mailbox, a
    // refresh token is stored and Google has not refused it.
    [[nodiscard]] bool isGoogleSignedIn(const EmailAccount &account) const;

    Q_INVOKABLE void setAddress(int row, const QString &address);
    Q_INVOKABLE void setProvider(int row, int providerIndex);
    Q_INVOKABLE void setPassword(int row, const QString &password);
    Q_INVOKABLE void setHost(int row, const QString &host);
    Q_INVOKABLE void setPort(int row, const QString &text);
    // At once, without confirmation; saves the whole store.
    Q_INVOKABLE void removeMailbox(int row);
    Q_INVOKABLE void signIn(int row);
    Q_INVOKABLE void signOut(int row);
    Q_INVOKABLE void openAppPasswordPage(int row);

    // Reads again whether a refresh token is stored (and whether Google refused it).
    void refreshGoogleState() { readGoogleState({}); }

Q_SIGNALS:
    void countChanged();
    void signInStateChanged();

private:
    struct SignInResult
    {
        bool ok = false;
        QString text;
    };

    void storeChanged();
    void editAccount(int row, const std::function<void(EmailAccount &)> &edit);
    void finishSignIn(const std::optional<QString> &error, const QString &accountID);
    // refreshGoogleState(), then `then` once the keyring has answered.
    void readGoogleState(std::function<void()> then);
    void everyRowChanged();

    EmailStore &m_store;
    Keychain &m_keychain;
    UserDefaults &m_defaults;
    UrlOpener &m_browser;
    GoogleSignInActions m_google;
    bool m_hasRefreshToken = false;
    bool m_signingIn = false;
    std::optional<QString> m_signInError;
    std::optional<SignInResult> m_signInResult;
    int m_lastCount = 0;
    bool m_editing = false;
    // Keyring answers come back only while this model lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace brevane

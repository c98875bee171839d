/*
 * Presents the e-mail store's accounts as cards and carries the edits and the Google sign-in made
 * on them. The store owns the accounts; this model adds whether the keyring holds a Google token,
 * whether a sign-in is running, and its last error or result. Field edits go to the store, which
 * signals back into storeChanged(). A sign-in runs from signIn() through finishSignIn() to
 * readGoogleState(), and its callbacks check m_alive first because they may outlast the model.
 * Removing a mailbox, signing in and signing out save at once; field edits don't.
 */
#include "app/prefs/mailbox_list_model.h"

#include "app/base/keychain.h"
#include "app/mail/email_store.h"
#include "app/mail/google_tokens.h"
#include "core/base/horizontal_whitespace.h"
#include "core/prefs/mailbox_texts.h"
#include "platform/defaults/user_defaults.h"
#include "platform/desktop/url_opener.h"

namespace brevane {

const QString MailboxListModel::kRefusedWarning =
    QStringLiteral("Google stopped accepting Brevane's sign-in for this mailbox. It expired, or access was "
                   "removed in your Google Account. Sign in again to keep watching it.");
const QString MailboxListModel::kTakenNote =
    QStringLiteral("Another mailbox is already using Google sign-in. Additional Gmail accounts connect with "
                   "an app password.");
const QString MailboxListModel::kSignedInNote =
    QStringLiteral("Brevane connects to this mailbox with a Google sign-in token. No app password needed. "
                   "Signing out here also cancels Brevane's access at Google.");
const QString MailboxListModel::kSignInHint = QStringLiteral(
    "Enter the Gmail address above first. Sign-in opens your browser; an app password works too.");
const QString MailboxListModel::kRemovedWhileSigningIn =
    QStringLiteral("Signed in, but this mailbox was removed while the browser was open. Add it again.");

namespace {

QString passwordWarning(const std::optional<EmailCredentialLookup> &problem)
{
    if (!problem)
        return {};
    switch (problem->kind) {
    case EmailCredentialLookup::Kind::keychainDenied:
        return QStringLiteral(
            "The keyring wouldn't give Brevane the saved password. Enter it again to replace it.");
    case EmailCredentialLookup::Kind::serverChanged:
        return QStringLiteral(
            "The saved password was entered for a different server than this one, so Brevane "
            "won't send it here. Enter it again to use it with this server.");
    case EmailCredentialLookup::Kind::noServer:
        return QStringLiteral(
            "Enter the IMAP server below. Brevane keeps a password only together with the server it is for.");
    // Neither a found password nor a missing one is a problem, so they give no text.
    case EmailCredentialLookup::Kind::password:
    case EmailCredentialLookup::Kind::none:
        break;
    }
    return {};
}

} // namespace

MailboxListModel::MailboxListModel(EmailStore &store, Keychain &keychain, UserDefaults &defaults,
    UrlOpener &browser, GoogleSignInActions google, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_keychain(keychain)
    , m_defaults(defaults)
    , m_browser(browser)
    , m_google(std::move(google))
    , m_lastCount(static_cast<int>(store.accounts().size()))
{
    connect(&m_store, &EmailStore::accountsChanged, this, &MailboxListModel::storeChanged);
    connect(&m_store, &EmailStore::passwordsChanged, this, &MailboxListModel::storeChanged);
    connect(&m_store, &EmailStore::passwordProblemsChanged, this, &MailboxListModel::storeChanged);
    refreshGoogleState();
}

MailboxListModel::~MailboxListModel()
{
    *m_alive = false;
}

void MailboxListModel::readGoogleState(std::function<void()> then)
{
    m_keychain.read(QString::fromLatin1(kGoogleRefreshAccount),
        [this, alive = m_alive, then = std::move(then)](const Keychain::ReadResult &stored) {
            // The flag is shared and copied into the callback, so it can be read even when the
            // model is gone; no member may be touched before this check.
            if (!*alive)
                return;
            // An entry that is found but empty counts as no token.
            m_hasRefreshToken = stored.kind == Keychain::ReadResult::Kind::found && !stored.text.isEmpty();
            // This step may clear m_signingIn, so it comes after the token is known and before the
            // rows are read again. In the other order a card could show the refused warning for a
            // moment.
            if (then)
                then();
            everyRowChanged();
        });
    // This notice doesn't wait for the keyring: whatever the caller has just changed shows now,
    // with the token state known so far.
    everyRowChanged();
}

void MailboxListModel::everyRowChanged()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void MailboxListModel::storeChanged()
{
    const int now = rowCount();
    // An edit of ours that changes the count still needs the reset, as dataChanged can't add or
    // drop rows.
    if (m_editing && now == m_lastCount) {
        // Our own edit of one mailbox: the cards stay, so a field being typed in keeps its focus.
        everyRowChanged();
        return;
    }
    beginResetModel();
    endResetModel();
    if (now != m_lastCount) {
        m_lastCount = now;
        Q_EMIT countChanged();
    }
}

int MailboxListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_store.accounts().size());
}

QStringList MailboxListModel::providerTitles()
{
    QStringList titles;
    for (const EmailProvider provider : EmailProviders::all())
        titles << MailboxTexts::providerTitle(provider);
    return titles;
}

bool MailboxListModel::isGoogleSignedIn(const EmailAccount &account) const
{
    // A stored token isn't enough: the rejection flag in the defaults outranks it, so a refused
    // mailbox gets its sign-in and password forms back.
    return account.usesOAuth && account.provider == EmailProvider::gmail && m_hasRefreshToken
        && !m_defaults.boolValue(QString::fromLatin1(kGoogleGrantRejectedKey));
}

QVariant MailboxListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EmailAccount &account = m_store.accounts().at(index.row());
    const bool signedIn = isGoogleSignedIn(account);
    const bool gmail = account.provider == EmailProvider::gmail;
    const bool custom = account.provider == EmailProvider::custom;
    switch (role) {
    case TitleRole:
        return account.address.isEmpty() ? QStringLiteral("New mailbox") : account.address;
    case RemoveLabelRole:
        return account.address.isEmpty() ? QStringLiteral("Remove this mailbox")
                                         : QStringLiteral("Remove ") + account.address;
    case ProviderIndexRole:
        return static_cast<int>(EmailProviders::all().indexOf(account.provider));
    case AdviceRole:
        return MailboxTexts::providerAdvice(account.provider);
    // The password form and its advice go away together once the mailbox is signed in with Google.
    case ShowAdviceRole:
    case ShowPasswordRole:
        return !signedIn;
    case AddressRole:
        return account.address;
    case AddressPlaceholderRole:
        return MailboxTexts::addressPlaceholder(account.provider);
    case GoogleFormRole: {
        if (!gmail)
            return QString();
        if (signedIn)
            return QStringLiteral("signedIn");
        // The store names one mailbox as the holder of the Google sign-in. If A holds it, Gmail
        // mailbox B reads "taken"; A itself, when its token is missing or refused, reads "signIn"
        // because the holder's id is its own.
        const std::optional<QString> other = m_store.googleSignInAccountID();
        if (other && *other != account.id)
            return QStringLiteral("taken");
        return QStringLiteral("signIn");
    }
    case RefusedWarningRole:
        // Not while a sign-in finishes: the mailbox signs in with Google before the keyring has
        // answered for the token that was just stored.
        return gmail && !signedIn && account.usesOAuth && !m_signingIn;
    case SignInButtonTextRole:
        return m_signingIn ? QStringLiteral("Waiting for Google\u2026")
                           : QStringLiteral("Sign in with Google");
    case SignInEnabledRole:
        // m_signingIn belongs to the model, not to a row, so one running sign-in disables the
        // button on each card. An address of blanks alone counts as empty.
        return !m_signingIn && !HorizontalWhitespace::trimmed(account.address).isEmpty();
    case SignInErrorRole:
        return m_signInError.value_or(QString());
    case SignInResultRole:
        return m_signInResult ? m_signInResult->text : QString();
    case SignInResultOkRole:
        return m_signInResult && m_signInResult->ok;
    case PasswordRole:
        return m_store.passwords().value(account.id);
    case PasswordWarningRole: {
        // The lookup gives an iterator, so a mailbox without an entry has to be told apart from
        // one with a problem before it is dereferenced.
        const auto problem = m_store.passwordProblems().constFind(account.id);
        return passwordWarning(problem == m_store.passwordProblems().constEnd()
                ? std::nullopt
                : std::optional<EmailCredentialLookup>(*problem));
    }
    case ShowCustomServerRole:
        return custom;
    case HostRole:
        return account.customHost.value_or(QString());
    case PortRole:
        return MailboxTexts::portText(account.customPort);
    case ShowAppPasswordButtonRole:
        return !signedIn && !custom;
    default:
        return {};
    }
}

QHash<int, QByteArray> MailboxListModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {RemoveLabelRole, "removeLabel"},
        {ProviderIndexRole, "providerIndex"},
        {AdviceRole, "advice"},
        {ShowAdviceRole, "showAdvice"},
        {AddressRole, "address"},
        {AddressPlaceholderRole, "addressPlaceholder"},
        {GoogleFormRole, "googleForm"},
        {RefusedWarningRole, "refusedWarning"},
        {SignInButtonTextRole, "signInButtonText"},
        {SignInEnabledRole, "signInEnabled"},
        {SignInErrorRole, "signInError"},
        {SignInResultRole, "signInResult"},
        {SignInResultOkRole, "signInResultOk"},
        {ShowPasswordRole, "showPassword"},
        {PasswordRole, "password"},
        {PasswordWarningRole, "passwordWarning"},
        {ShowCustomServerRole, "showCustomServer"},
        {HostRole, "host"},
        {PortRole, "port"},
        {ShowAppPasswordButtonRole, "showAppPasswordButton"},
    };
}

// Changes a copy and hands it to the store only when it differs, so a field that writes back its
// unchanged text causes no signal. The flag is up just for the store call, when storeChanged()
// decides between refreshing and resetting.
void MailboxListModel::editAccount(int row, const std::function<void(EmailAccount &)> &edit)
{
    if (row < 0 || row >= rowCount())
        return;
    EmailAccount account = m_store.accounts().at(row);
    edit(account);
    if (account == m_store.accounts().at(row))
        return;
    m_editing = true;
    m_store.setAccount(account);
    m_editing = false;
}

void MailboxListModel::setAddress(int row, const QString &address)
{
    editAccount(row, [&](EmailAccount &account) { account.address = address; });
}

void MailboxListModel::setProvider(int row, int providerIndex)
{
    // The index is a position in the same list that providerTitles() and ProviderIndexRole use, so
    // the three agree as long as they share it.
    const QList<EmailProvider> providers = EmailProviders::all();
    if (providerIndex < 0 || providerIndex >= providers.size())
        return;
    editAccount(row, [&](EmailAccount &account) { account.provider = providers.at(providerIndex); });
}

void MailboxListModel::setPassword(int row, const QString &password)
{
    if (row < 0 || row >= rowCount())
        return;
    // Passwords are kept beside the accounts, keyed by id, so this bypasses editAccount() and
    // raises the flag itself.
    const QString id = m_store.accounts().at(row).id;
    m_editing = true;
    m_store.setPassword(id, password);
    m_editing = false;
}

void MailboxListModel::setHost(int row, const QString &host)
{
    // An emptied field stores the empty string, not nothing.
    editAccount(row, [&](EmailAccount &account) { account.customHost = host; });
}

void MailboxListModel::setPort(int row, const QString &text)
{
    editAccount(row, [&](EmailAccount &account) { account.customPort = MailboxTexts::portFromText(text); });
}

void MailboxListModel::removeMailbox(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const EmailAccount account = m_store.accounts().at(row);
    // The store signs out of Google itself when this is the mailbox that signs in with it.
    const bool signsInWithGoogle = account.provider == EmailProvider::gmail && account.usesOAuth;
    m_store.removeAccount(account.id);
    if (signsInWithGoogle)
        refreshGoogleState();
    m_store.save();
}

void MailboxListModel::signIn(int row)
{
    // A second sign-in while one is waiting is turned away, since error, result and progress are
    // held once for the whole model.
    if (row < 0 || row >= rowCount() || m_signingIn || !m_google.signIn)
        return;
    // The id is kept rather than the row, which can move while the browser is open: with mailbox 0
    // removed, row 2 becomes row 1.
    const QString id = m_store.accounts().at(row).id;
    m_signInError.reset();
    m_signInResult.reset();
    m_signingIn = true;
    Q_EMIT signInStateChanged();
    everyRowChanged();
    m_google.signIn([this, alive = m_alive, id](std::optional<QString> error) {
        if (*alive)
            finishSignIn(error, id);
    });
}

void MailboxListModel::finishSignIn(const std::optional<QString> &error, const QString &accountID)
{
    // Ends the waiting state. A failure runs it at once; a success hands it on to run when the
    // keyring has answered.
    const auto finished = [this] {
        m_signingIn = false;
        Q_EMIT signInStateChanged();
    };
    // With an error the store isn't asked at all. Without one, a false answer is taken to mean
    // that the mailbox is gone, and value_or() then supplies the text for that.
    if (error || !m_store.setUsesOAuth(true, accountID)) {
        finished();
        m_signInError = error.value_or(kRemovedWhileSigningIn);
        refreshGoogleState();
        return;
    }
    // The save and the token reading below are started without waiting for each other. Each
    // refreshes the rows when its own answer comes, so either may finish first.
    m_store.save([this, alive = m_alive](bool ok) {
        if (!*alive)
            return;
        m_signInResult = SignInResult {ok,
            ok ? QStringLiteral("Signed in and saved. Brevane is checking this mailbox now.")
               : QStringLiteral(
                   "Signed in, but Brevane couldn't write its settings. Press Save to try again.")};
        everyRowChanged();
    });
    // The mailbox signs in with Google from here on, but the token just stored is read back first:
    // until the keyring has answered the card still waits (nothing alarming), and the signed-in
    // form shows once the token is read.
    readGoogleState(finished);
}

void MailboxListModel::signOut(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The Google sign-out action is optional, but the mailbox stops using Google and that is saved
    // either way.
    if (m_google.signOut)
        m_google.signOut();
    (void)m_store.setUsesOAuth(false, m_store.accounts().at(row).id);
    m_store.save();
    m_signInResult.reset();
    refreshGoogleState();
}

void MailboxListModel::openAppPasswordPage(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // A provider with no such page opens nothing.
    if (const std::optional<QUrl> page = MailboxTexts::appPasswordPage(m_store.accounts().at(row).provider))
        (void)m_browser.open(*page);
}

} // namespace brevane

// The mailbox cards over a real e-mail store (fake keyring), and the Google sign-in for real: a
// GoogleSignIn against an HTTPS stub standing in for Google's token endpoint, with the test playing
// the browser on the loopback redirect.

#include "app/base/keychain.h"
#include "app/cards/settings_model.h"
#include "app/mail/email_store.h"
#include "app/mail/google_sign_in.h"
#include "app/mail/google_tokens.h"
#include "app/prefs/email_sender_list_model.h"
#include "app/prefs/email_vips_pane_model.h"
#include "app/prefs/mailbox_list_model.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/app/mail/https_stub.h"
#include "tests/app/mail/test_ca.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_url_opener.h"
#include "tests/fakes/temp_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>

#include <atomic>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using mailtest::HttpsStub;
using R = MailboxListModel::Role;

// Holds one model of mailbox cards and what it works on. A press of signIn() creates a
// GoogleSignIn, which opens the consent address in the recording browser; redirect() then answers
// in the browser's place, and the token request goes to the stub. Tests read the result through
// the model's roles, the store, the saved file and the keyring.
class MailboxListModelTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The sign-in goes first, as it refers to the other members. What it and the stores have
        // queued is then run while those members still exist.
        m_signIn.reset();
        drainMainQueue();
    }

    QVariant at(int row, R role) const { return m_cards.data(m_cards.index(row), role); }

    // The browser's request for the redirect of the running sign-in; its answer once closed.
    QByteArray redirect(const QString &query)
    {
        // The state value must be the one from the latest consent address, because the redirect
        // has to return it to be matched with the running sign-in. A sign-in must therefore have
        // been started before this is called.
        const QUrlQuery consent(m_browser.opened().constLast());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_signIn->port());
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        // The query is sent as given, so callers encode it themselves: "4%2Fabc" stands for the
        // code "4/abc".
        socket.write("GET /oauth?" + query.toUtf8() + "&state=" + consent.queryItemValue(u"state"_s).toUtf8()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        EXPECT_TRUE(waitUntil(
            [&] {
                // Reading comes before the state check, so bytes that arrive together with the
                // close are still added to the answer.
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            30000));
        return answer;
    }

    // Reads the file and not the store, so it shows what was really saved. No file gives an empty
    // list.
    QJsonArray savedAccounts() const
    {
        QFile file(m_store.url());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(u"accounts"_s).toArray();
    }

    TempHome m_home;
    NotificationCenter m_notifications;
    UserDefaults m_defaults {m_home.path() + u"/defaults.json"_s};
    std::shared_ptr<FakeSecretStore> m_secrets = std::make_shared<FakeSecretStore>();
    Keychain m_keychain {m_secrets};
    HttpsStub m_google;
    // Given the test authority's certificate, without which the HTTPS connection to the stub would
    // be refused.
    GoogleHTTPWorker m_http {std::chrono::milliseconds(20000), {mailtest::TestCA::shared().certificate()}};
    // Both addresses point at the stub, so tokens are fetched and revoked without leaving this
    // computer.
    GoogleOAuthSettings m_oauth {
        m_google.url(u"/token"_s), m_google.url(u"/revoke"_s), u"client-id"_s, u"client-secret"_s};
    GoogleTokens m_tokens {m_oauth, m_keychain, m_defaults, std::weak_ptr<UserAlerts> {}, m_http,
        [] { return QDateTime::currentDateTimeUtc(); }};
    // No test here advances it, so nothing scheduled through it can fire and end a sign-in while
    // the test plays the browser.
    ManualScheduler m_scheduler;
    RecordingUrlOpener m_browser;
    // Kept as a member because the sign-in has to live until its callback runs, and redirect()
    // needs its port.
    std::unique_ptr<GoogleSignIn> m_signIn;
    EmailStore m_store {m_notifications, m_keychain, std::weak_ptr<UserAlerts> {}};
    // The model gets its sign-in and sign-out as functions. Each sign-in makes a fresh
    // GoogleSignIn, which replaces the one before; signing out goes to the tokens directly.
    MailboxListModel m_cards {m_store, m_keychain, m_defaults, m_browser,
        GoogleSignInActions {[this](std::function<void(std::optional<QString>)> done) {
                                 m_signIn = std::make_unique<GoogleSignIn>(m_oauth,
                                     GoogleConsentSettings {
                                         QUrl(u"https://accounts.example.test/o/oauth2/auth"_s),
                                         u"https://mail.example.test/"_s},
                                     m_keychain, m_tokens, m_http, m_scheduler, m_browser);
                                 m_signIn->start(std::move(done));
                             },
            [this] { m_tokens.signOut(); }}};
};

TEST_F(MailboxListModelTest, WhatACardShowsForItsProviderAndAddress)
{
    (void)m_store.addAccount();
    // Roles are read by row, so the test stops here if the card is missing.
    ASSERT_EQ(m_cards.count(), 1);
    EXPECT_EQ(at(0, R::TitleRole), u"New mailbox"_s);
    EXPECT_EQ(at(0, R::RemoveLabelRole), u"Remove this mailbox"_s);
    EXPECT_EQ(at(0, R::ProviderIndexRole), 0);
    EXPECT_EQ(at(0, R::AdviceRole),
        u"Use an app password, not your login password. Needs 2-Step Verification, and IMAP switched on in "
        "Gmail settings."_s);
    EXPECT_EQ(at(0, R::GoogleFormRole), u"signIn"_s);
    EXPECT_EQ(at(0, R::RefusedWarningRole), false);
    EXPECT_EQ(at(0, R::ShowPasswordRole), true);
    EXPECT_EQ(at(0, R::ShowAppPasswordButtonRole), true);
    EXPECT_EQ(at(0, R::ShowCustomServerRole), false);

    // The sign-in button needs an address with more than spaces and tabs.
    const struct
    {
        QString address;
        bool enabled;
    } addresses[] = {{u""_s, false}, {u" \t "_s, false}, {u"mia@gmail.com"_s, true}};
    // The same card is edited three times. A blank address of spaces and a tab counts as none, so
    // the button stays off until the third value.
    for (const auto &each : addresses) {
        m_cards.setAddress(0, each.address);
        EXPECT_EQ(at(0, R::SignInEnabledRole), each.enabled) << each.address.toStdString();
    }
    EXPECT_EQ(at(0, R::TitleRole), u"mia@gmail.com"_s);
    EXPECT_EQ(at(0, R::RemoveLabelRole), u"Remove mia@gmail.com"_s);

    // Other (IMAP): the server fields, no Google section, no app-password page.
    m_cards.setProvider(0, 4);
    EXPECT_EQ(at(0, R::GoogleFormRole), QString());
    EXPECT_EQ(at(0, R::ShowCustomServerRole), true);
    EXPECT_EQ(at(0, R::ShowAppPasswordButtonRole), false);
    m_cards.setHost(0, u"imap.example.net"_s);
    // The text is read as a number, sign included, so "+143" is stored as 143 and the field shows
    // it back without the plus.
    m_cards.setPort(0, u"+143"_s);
    EXPECT_EQ(m_store.accounts()[0].customPort, 143);
    EXPECT_EQ(at(0, R::PortRole), u"143"_s);
    // Text that is not a number clears the port instead of keeping 143. The host below differs:
    // emptied, it stays set, to an empty string.
    m_cards.setPort(0, u"imap"_s);
    EXPECT_EQ(m_store.accounts()[0].customPort, std::nullopt);
    m_cards.setHost(0, u""_s);
    EXPECT_EQ(m_store.accounts()[0].customHost, u""_s) << "an emptied host is the empty string";
    // Still the custom server, which has no such page, so nothing may open. With the provider
    // changed to 1 the same call opens one.
    m_cards.openAppPasswordPage(0);
    EXPECT_TRUE(m_browser.opened().isEmpty());
    m_cards.setProvider(0, 1);
    m_cards.openAppPasswordPage(0);
    ASSERT_EQ(m_browser.opened().size(), 1);
    EXPECT_EQ(m_browser.opened()[0].scheme(), u"https"_s);
    EXPECT_FALSE(QFile::exists(m_store.url())) << "none of these edits saves";

    m_cards.setPassword(0, u"abcd"_s);
    EXPECT_EQ(at(0, R::PasswordRole), u"abcd"_s);
    EXPECT_EQ(at(0, R::PasswordWarningRole), QString());
}

TEST_F(MailboxListModelTest, SignInFromACardAndOut)
{
    (void)m_store.addAccount();
    (void)m_store.addAccount();
    m_cards.setAddress(0, u"mia@gmail.com"_s);
    m_cards.setAddress(1, u"team@gmail.com"_s);
    // One responder serves both addresses: a revoke gets an empty object, any other request a full
    // set of tokens.
    m_google.setResponder([](const HttpsStub::Request &request) {
        if (request.target.startsWith("/revoke"))
            return HttpsStub::Response {200, "{}"};
        return HttpsStub::Response {
            200, R"({"access_token":"ACCESS","refresh_token":"1//REFRESH","expires_in":3599})"};
    });

    // Nothing alarming at any moment of a first sign-in: the refused-grant warning never shows.
    bool warned = false;
    // Looks at the card on each change of the model, since a warning that came and went during the
    // sign-in would not be seen at the end.
    const auto look = [&] { warned = warned || at(0, R::RefusedWarningRole).toBool(); };
    const QMetaObject::Connection changes =
        QObject::connect(&m_cards, &QAbstractItemModel::dataChanged, look);
    // The model may announce a change as new data or as a reset, so both are watched.
    const QMetaObject::Connection resets = QObject::connect(&m_cards, &QAbstractItemModel::modelReset, look);
    m_cards.signIn(0);
    ASSERT_EQ(m_browser.opened().size(), 1);
    // The sign-in was started from the first card, but it is shared: both cards wait, and neither
    // can start another.
    for (int row : {0, 1}) {
        EXPECT_EQ(at(row, R::SignInButtonTextRole), u"Waiting for Google\u2026"_s);
        EXPECT_EQ(at(row, R::SignInEnabledRole), false);
    }
    EXPECT_TRUE(redirect(u"code=4%2Fabc"_s).contains("Signed in."));
    // The result comes with the save, the signed-in form once the keyring answered for the token.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Two results that arrive separately, so both are waited for before the details are
            // checked.
            return !at(0, R::SignInResultRole).toString().isEmpty()
                && at(0, R::GoogleFormRole).toString() == u"signedIn"_s;
        },
        20000));
    EXPECT_EQ(at(0, R::SignInResultRole), u"Signed in and saved. Brevane is checking this mailbox now."_s);
    EXPECT_EQ(at(0, R::SignInResultOkRole), true);
    EXPECT_EQ(at(0, R::GoogleFormRole), u"signedIn"_s);
    EXPECT_EQ(at(0, R::ShowPasswordRole), false);
    EXPECT_EQ(at(0, R::ShowAdviceRole), false);
    EXPECT_EQ(at(0, R::ShowAppPasswordButtonRole), false);
    // One Google sign-in is kept for the whole app, so while the first mailbox has it the second
    // card can't offer its own.
    EXPECT_EQ(at(1, R::GoogleFormRole), u"taken"_s);
    EXPECT_EQ(savedAccounts().size(), 2) << "the sign-in saved the whole store";
    EXPECT_FALSE(warned);
    // The watchers refer to a local variable, while the model lives on until after TearDown(), so
    // they must not outlast this function.
    QObject::disconnect(changes);
    QObject::disconnect(resets);

    // Google refusing the grant turns the card to the sign-in form with the warning.
    m_defaults.setValue(QString::fromLatin1(kGoogleGrantRejectedKey), true);
    // The flag was written straight into the defaults, so the model is told to look again. The
    // refused card offers its password field once more, beside the sign-in.
    m_cards.refreshGoogleState();
    EXPECT_EQ(at(0, R::GoogleFormRole), u"signIn"_s);
    EXPECT_EQ(at(0, R::RefusedWarningRole), true);
    EXPECT_EQ(at(0, R::ShowPasswordRole), true);
    // Taken back before signing out, so the warning missing at the end is not confused with this
    // refusal.
    m_defaults.setValue(QString::fromLatin1(kGoogleGrantRejectedKey), false);
    m_cards.refreshGoogleState();

    m_cards.signOut(0);
    // The token is deleted in the background. Once it is gone, draining the queue lets the cards
    // hear of it.
    ASSERT_TRUE(waitUntil([&] { return !m_secrets->item(QString::fromLatin1(kGoogleRefreshAccount)); }));
    drainMainQueue();
    EXPECT_EQ(at(0, R::GoogleFormRole), u"signIn"_s);
    EXPECT_EQ(at(0, R::RefusedWarningRole), false);
    EXPECT_EQ(at(0, R::SignInResultRole), QString()) << "a sign-out clears the last result";
    // With the grant gone, the second card is free to sign in as well.
    EXPECT_EQ(at(1, R::GoogleFormRole), u"signIn"_s);
}

TEST_F(MailboxListModelTest, RemovingTheGoogleMailboxRevokesTheGrantOnce)
{
    // As the mail feature wires it: the store signs out when its Google mailbox goes.
    m_store.googleSignOut = [this] { m_tokens.signOut(); };
    // Shared with the responder, which stays installed in the stub after this function has
    // returned, and atomic so that it can be counted up from another thread than the one that
    // reads it.
    auto revokes = std::make_shared<std::atomic<int>>(0);
    m_google.setResponder([revokes](const HttpsStub::Request &request) {
        if (request.target.startsWith("/revoke"))
            ++*revokes;
        return HttpsStub::Response {200, "{}"};
    });
    (void)m_store.addAccount();
    m_cards.setAddress(0, u"mia@gmail.com"_s);
    // Sets the mailbox up as signed in without going through the browser; the token planted next
    // is what there is to revoke.
    ASSERT_TRUE(m_store.setUsesOAuth(true, m_store.accounts()[0].id));
    m_secrets->setItem(QString::fromLatin1(kGoogleRefreshAccount), u"1//REFRESH"_s);

    // Both the store and the cards have a way to sign out. Only one of them may act on a removal,
    // or Google would be asked twice.
    m_cards.removeMailbox(0);
    EXPECT_EQ(m_cards.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return !m_secrets->item(QString::fromLatin1(kGoogleRefreshAccount)); }));
    // Waited for apart from the token's deletion, as the request to the stub finishes in its own
    // time.
    ASSERT_TRUE(waitUntil([&] { return revokes->load() > 0; }, 20000));
    // A second sign-out would still have read the token and asked again.
    EXPECT_FALSE(waitUntil([&] { return revokes->load() > 1; }, 500));
    EXPECT_EQ(revokes->load(), 1);
}

TEST_F(MailboxListModelTest, FailedSignInsShowTheirErrorUnderEveryGmailCard)
{
    (void)m_store.addAccount();
    (void)m_store.addAccount();
    // The second card is left without an address, and as a Gmail card it still has to show the
    // shared error.
    m_cards.setAddress(0, u"mia@gmail.com"_s);
    m_cards.signIn(0);
    const QByteArray page = redirect(u"error=access_denied"_s);
    EXPECT_FALSE(page.contains("Signed in."));
    // The browser has its answer before the cards have the result, so the end of the sign-in is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return !m_cards.googleSigningIn(); }, 20000));
    const QString error = at(0, R::SignInErrorRole).toString();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(at(1, R::SignInErrorRole), error);
    EXPECT_EQ(at(0, R::GoogleFormRole), u"signIn"_s);
    // A refused sign-in must leave the account as it was, on its password.
    EXPECT_FALSE(m_store.accounts()[0].usesOAuth);

    // The mailbox goes while the browser is open.
    m_google.setResponder([](const HttpsStub::Request &) {
        return HttpsStub::Response {
            200, R"({"access_token":"ACCESS","refresh_token":"1//REFRESH","expires_in":3599})"};
    });
    m_cards.signIn(0);
    EXPECT_EQ(at(0, R::SignInErrorRole), QString()) << "the next press clears the error";
    // Removes the card that started the sign-in, so row 0 is the other mailbox from here on.
    m_cards.removeMailbox(0);
    EXPECT_EQ(m_cards.count(), 1);
    (void)redirect(u"code=c"_s);
    ASSERT_TRUE(waitUntil([&] { return !m_cards.googleSigningIn(); }, 20000));
    // The tokens did arrive, but their mailbox is gone, so the outcome is an error, shown on the
    // card that is left.
    EXPECT_EQ(at(0, R::SignInErrorRole), MailboxListModel::kRemovedWhileSigningIn);
}

TEST_F(MailboxListModelTest, ThePaneOffersWhereMailOpensOnlyWithAGmailMailbox)
{
    SettingsModel settings(m_defaults, m_notifications);
    EmailVIPsPaneModel pane(m_store, settings, &m_cards);
    EXPECT_TRUE(pane.emptyNoteVisible());
    EXPECT_FALSE(pane.openInPickerVisible());
    pane.addMailbox();
    EXPECT_FALSE(pane.emptyNoteVisible());
    EXPECT_TRUE(pane.openInPickerVisible()) << "a new mailbox is a Gmail one";
    // The only mailbox is no longer a Gmail one, so the choice of where mail opens goes away,
    // though the list isn't empty.
    m_cards.setProvider(0, 2);
    EXPECT_FALSE(pane.openInPickerVisible());

    EXPECT_EQ(pane.openTargetIndex(), 0);
    // The picker's index is translated to the name that is stored, and back again on reading,
    // which is why an unknown name has no index below.
    pane.setOpenTargetIndex(1);
    EXPECT_EQ(settings.emailOpenTarget(), u"applemail"_s);
    settings.setEmailOpenTarget(u"thunderbird"_s);
    EXPECT_EQ(pane.openTargetIndex(), -1) << "a stored value no option matches selects none";

    EmailSenderListModel &senders = *pane.senders();
    senders.add();
    senders.add();
    // The first sender stays blank on purpose: it takes the general label here and must be left
    // out of the saved file.
    senders.setAddress(1, u"boss@example.com"_s);
    EXPECT_EQ(senders.data(senders.index(0), EmailSenderListModel::RemoveLabelRole), u"Remove this sender"_s);
    EXPECT_EQ(
        senders.data(senders.index(1), EmailSenderListModel::RemoveLabelRole), u"Remove boss@example.com"_s);
    // Empty until the signal comes, so a save that failed can be told from one that hasn't
    // finished.
    std::optional<bool> saved;
    QObject::connect(&pane, &EmailVIPsPaneModel::saveFinished, [&](bool ok) { saved = ok; });
    pane.save();
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    QFile file(m_store.url());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value(u"vips"_s).toArray(),
        (QJsonArray {u"boss@example.com"_s}))
        << "no empty sender entries in the file";
}

} // namespace
} // namespace brevane

#pragma once

#include "app/mail/google_tokens.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace brevane {

class Keychain;
class Scheduler;
class ScheduledWork;
class UrlOpener;

// Where the consent page is and what it asks for: settings of the installed app, like the token
// endpoint and the client values beside them.
struct GoogleConsentSettings
{
    QUrl authorizationEndpoint;
    QString scope;
};

// One Google sign-in for installed apps: PKCE (S256) and a state from the cryptographic generator,
// the consent page opened in the default browser, the browser's redirect received on a port of
// 127.0.0.1 only, and the code traded for tokens. The refresh token goes to the keyring, the first
// access token to the token cache. Main thread; the listener answers from the event loop and the
// exchange waits on the HTTP worker, never on the main thread.
//
// Exactly one finisher completes it: the accepted redirect, a listener failure, or the deadline
// 300 s after the start. The redirect is accepted only on the exact path "/oauth" with this
// sign-in's state; it takes the finish and disarms the deadline before its page is sent, so the
// browser never says "Signed in." for a sign-in that reports cancelled. A wrong or missing state
// gets 400 and the sign-in keeps waiting; any other request gets 404.
class GoogleSignIn : public QObject
{
    Q_OBJECT

public:
    // None on success, else the text the user sees.
    using Completion = std::function<void(std::optional<QString> error)>;

    static constexpr double kDeadlineSeconds = 300;

    GoogleSignIn(GoogleOAuthSettings oauth, GoogleConsentSettings consent, Keychain &keychain,
        GoogleTokens &tokens, GoogleHTTPWorker &http, Scheduler &scheduler, UrlOpener &browser,
        QObject *parent = nullptr);
    ~GoogleSignIn() override;
    Q_DISABLE_COPY_MOVE(GoogleSignIn)

    // Starts and returns at once; `completion` runs later on the main thread, exactly once.
    void start(Completion completion);

    // The loopback port while listening; 0 otherwise.
    [[nodiscard]] quint16 port() const;

private:
    void accept();
    void readRequestLine(QTcpSocket *socket);
    void handleRequestLine(QTcpSocket *socket, const QByteArray &line);
    void exchange(QTcpSocket *socket, const QString &code);
    void exchanged(QTcpSocket *socket, const IMAPResult<GoogleHTTPWorker::Answer> &answer);
    // Takes the finish: false when another finisher already has it.
    bool takeFinish();
    void complete(std::optional<QString> error);

    const GoogleOAuthSettings m_oauth;
    const GoogleConsentSettings m_consent;
    Keychain &m_keychain;
    GoogleTokens &m_tokens;
    GoogleHTTPWorker &m_http;
    Scheduler &m_scheduler;
    UrlOpener &m_browser;
    Completion m_completion;
    QTcpServer m_listener;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    std::unique_ptr<ScheduledWork> m_deadline;
    QString m_verifier;
    QString m_state;
    QString m_redirectURI;
    bool m_finished = false;
    // Answers of the HTTP worker come back only while this object lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace brevane

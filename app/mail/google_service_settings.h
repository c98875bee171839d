#pragma once

#include "app/mail/google_sign_in.h"
#include "app/mail/google_tokens.h"

#include <QString>

namespace brevane {

class UserDefaults;

// Where Google's services are and who the installed app is to them, read from the user defaults.
// The endpoints, the scope and the web host default to the addresses Google publishes; the client
// id and secret have no value unless the owner sets one, so a build without them cannot sign in
// with Google (app passwords and the feed still work).
struct GoogleServiceSettings
{
    static inline const QString kAuthorizationEndpointKey = QStringLiteral("googleAuthorizationEndpoint");
    static inline const QString kTokenEndpointKey = QStringLiteral("googleTokenEndpoint");
    static inline const QString kRevokeEndpointKey = QStringLiteral("googleRevokeEndpoint");
    static inline const QString kScopeKey = QStringLiteral("googleScope");
    static inline const QString kClientIDKey = QStringLiteral("googleClientID");
    static inline const QString kClientSecretKey = QStringLiteral("googleClientSecret");
    static inline const QString kGmailWebHostKey = QStringLiteral("gmailWebHost");

    GoogleOAuthSettings oauth;
    GoogleConsentSettings consent;
    // The host of Gmail's web client and of its feed.
    QString gmailWebHost;

    static void registerDefaults(UserDefaults &defaults);
    [[nodiscard]] static GoogleServiceSettings read(const UserDefaults &defaults);

    // A client id and HTTPS endpoints for consent and tokens.
    [[nodiscard]] bool canSignIn() const;
};

} // namespace brevane

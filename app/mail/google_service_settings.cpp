/*
 * Maps the Google keys in the user defaults to the settings the sign-in works with and decides
 * whether they are enough to begin one. Reading never fails: unusable values come out empty or
 * invalid, and canSignIn turns them down.
 */
#include "app/mail/google_service_settings.h"

#include "platform/defaults/user_defaults.h"

#include <QVariantMap>

namespace brevane {

using namespace Qt::StringLiterals;

void GoogleServiceSettings::registerDefaults(UserDefaults &defaults)
{
    defaults.registerDefaults(QVariantMap {
        {kAuthorizationEndpointKey, u"https://accounts.google.com/o/oauth2/v2/auth"_s},
        {kTokenEndpointKey, u"https://oauth2.googleapis.com/token"_s},
        {kRevokeEndpointKey, u"https://oauth2.googleapis.com/revoke"_s},
        {kScopeKey, u"https://mail.google.com/"_s},
        {kGmailWebHostKey, u"mail.google.com"_s},
    });
}

GoogleServiceSettings GoogleServiceSettings::read(const UserDefaults &defaults)
{
    // A missing key and a blank value both become an empty string.
    const auto text = [&](const QString &key) {
        return defaults.stringValue(key).value_or(QString()).trimmed();
    };
    // Strict parsing leaves a malformed address as an invalid URL instead of repairing it, so the
    // validity test in canSignIn can catch it.
    const auto url = [&](const QString &key) { return QUrl(text(key), QUrl::StrictMode); };
    GoogleServiceSettings settings;
    // Both initialisers are positional; swapping the client id and secret would still compile.
    settings.oauth = GoogleOAuthSettings {
        url(kTokenEndpointKey), url(kRevokeEndpointKey), text(kClientIDKey), text(kClientSecretKey)};
    settings.consent = GoogleConsentSettings {url(kAuthorizationEndpointKey), text(kScopeKey)};
    settings.gmailWebHost = text(kGmailWebHostKey);
    return settings;
}

bool GoogleServiceSettings::canSignIn() const
{
    const auto https = [](const QUrl &url) {
        return url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty();
    };
    return !oauth.clientID.isEmpty() && https(oauth.tokenEndpoint) && https(consent.authorizationEndpoint);
}

} // namespace brevane

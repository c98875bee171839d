/*
 * Holds the rules for mail accounts: what each provider implies for host, port and password, and
 * how the account list is read from and written to JSON. Reading is lenient, replacing or dropping
 * unusable members instead of failing. Raw host and port values stay in the account as read and
 * are judged only when resolved or written. Both decode and encode pass the list through
 * `normalized`, so at most one account in it uses OAuth.
 */
#include "core/mail/email_account.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

namespace brevane {

namespace {

// Spaces and tabs only: a line break is not blank here, so a host that holds one stays unusable.
QString trimBlanks(const QString &text)
{
    // For " a\t" start stops at 1 and end at 2, leaving "a". Text of blanks alone ends with start
    // == end and gives an empty string.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

// An absent port counts as out of range, as do 0 and 65536. The cast to quint16 in `resolvePort`
// relies on this check.
bool portInRange(std::optional<qint64> port)
{
    return port && *port >= 1 && *port <= 65535;
}

std::optional<QString> stringMember(const QJsonObject &object, const QString &key)
{
    // A missing key gives an undefined value, so absent and wrongly typed members both read as
    // none. An empty string is still a value.
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A JSON number that is a whole number a 64-bit integer can hold.
std::optional<qint64> integerMember(const QJsonObject &object, const QString &key)
{
    // A port written as the string "993" is not a number here and reads as none; so does 993.5,
    // which truncates to 993 and no longer compares equal.
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < -9.0e18 || number > 9.0e18)
        return std::nullopt;
    return qint64(number);
}

// The fields every form of the file shares, from an account object or the top level.
EmailAccount accountFrom(const QJsonObject &object, QString id)
{
    // Nothing here rejects an account: a missing or unknown provider becomes Gmail, and an "auth"
    // other than "oauth", or none, means password. The port may still be out of range.
    EmailAccount account;
    account.id = std::move(id);
    account.address = stringMember(object, QStringLiteral("address")).value_or(QString());
    account.provider = EmailProviders::fromRawValueOrGmail(stringMember(object, QStringLiteral("provider")));
    account.usesOAuth = stringMember(object, QStringLiteral("auth")) == QStringLiteral("oauth");
    account.customHost = stringMember(object, QStringLiteral("host"));
    account.customPort = integerMember(object, QStringLiteral("port"));
    return account;
}

void writeAccountFields(QJsonObject &object, const EmailAccount &account)
{
    object.insert(QStringLiteral("address"), trimBlanks(account.address));
    object.insert(QStringLiteral("provider"), EmailProviders::rawValue(account.provider));
    object.insert(
        QStringLiteral("auth"), account.usesOAuth ? QStringLiteral("oauth") : QStringLiteral("password"));
    // Preset providers have a fixed host and port, so any custom values left in the account are
    // not written and are lost on the next read.
    if (account.provider != EmailProvider::custom)
        return;
    if (const QString host = trimBlanks(account.customHost.value_or(QString())); !host.isEmpty())
        object.insert(QStringLiteral("host"), host);
    // An unusable port is left out rather than written, so a later read falls back to the default.
    if (portInRange(account.customPort))
        object.insert(QStringLiteral("port"), double(*account.customPort));
}

} // namespace

namespace EmailProviders {

// `fromRawValue` searches this list, so a provider missing from it could be written but would read
// back as Gmail.
QList<EmailProvider> all()
{
    return {EmailProvider::gmail, EmailProvider::icloud, EmailProvider::fastmail, EmailProvider::yahoo,
        EmailProvider::custom};
}

QString rawValue(EmailProvider provider)
{
    switch (provider) {
    case EmailProvider::gmail:
        return QStringLiteral("gmail");
    case EmailProvider::icloud:
        return QStringLiteral("icloud");
    case EmailProvider::fastmail:
        return QStringLiteral("fastmail");
    case EmailProvider::yahoo:
        return QStringLiteral("yahoo");
    case EmailProvider::custom:
        break;
    }
    return QStringLiteral("custom");
}

std::optional<EmailProvider> fromRawValue(const QString &raw)
{
    for (const EmailProvider provider : all()) {
        if (rawValue(provider) == raw)
            return provider;
    }
    return std::nullopt;
}

EmailProvider fromRawValueOrGmail(const std::optional<QString> &raw)
{
    return raw ? fromRawValue(*raw).value_or(EmailProvider::gmail) : EmailProvider::gmail;
}

QString defaultHost(EmailProvider provider)
{
    switch (provider) {
    case EmailProvider::gmail:
        return QStringLiteral("imap.gmail.com");
    case EmailProvider::icloud:
        return QStringLiteral("imap.mail.me.com");
    case EmailProvider::fastmail:
        return QStringLiteral("imap.fastmail.com");
    case EmailProvider::yahoo:
        return QStringLiteral("imap.mail.yahoo.com");
    case EmailProvider::custom:
        break;
    }
    // A custom server has no default; callers get an empty string.
    return {};
}

bool hostIsEditable(EmailProvider provider)
{
    return provider == EmailProvider::custom;
}

bool hasWebLink(EmailProvider provider)
{
    return provider == EmailProvider::gmail;
}

bool hasAtomFeed(EmailProvider provider)
{
    return provider == EmailProvider::gmail;
}

bool appPasswordShownInGroups(EmailProvider provider)
{
    // iCloud's groups are joined by hyphens, which belong to the password.
    return provider == EmailProvider::gmail || provider == EmailProvider::fastmail
        || provider == EmailProvider::yahoo;
}

// Providers that show the password in groups get "abcd efgh" turned into "abcdefgh". For the
// others the text is returned untouched, since a space may belong to the password.
QString cleanedAppPassword(EmailProvider provider, const QString &typed)
{
    if (!appPasswordShownInGroups(provider))
        return typed;
    QString cleaned = typed;
    cleaned.remove(u' ');
    return cleaned;
}

// A custom host stored with a preset provider is ignored. For a custom provider the result may be
// empty, which callers must expect.
QString resolveHost(EmailProvider provider, const std::optional<QString> &customHost)
{
    if (provider != EmailProvider::custom)
        return defaultHost(provider);
    return customHost ? trimBlanks(*customHost) : QString();
}

// Port 70000 on a custom account gives the default, and so does a valid custom port on a preset
// provider.
quint16 resolvePort(EmailProvider provider, std::optional<qint64> customPort)
{
    if (provider == EmailProvider::custom && portInRange(customPort))
        return quint16(*customPort);
    return kDefaultPort;
}

} // namespace EmailProviders

QString EmailAccount::resolvedHost() const
{
    return EmailProviders::resolveHost(provider, customHost);
}

quint16 EmailAccount::resolvedPort() const
{
    return EmailProviders::resolvePort(provider, customPort);
}

// The flag alone is not enough: an account that has not been through `normalized` may carry it
// with a provider other than Gmail.
bool EmailAccount::effectivelyUsesOAuth() const
{
    return usesOAuth && provider == EmailProvider::gmail;
}

// The name depends on the id alone, so changing an account's address keeps it while changing the
// id does not. An id of "a1" gives "email-password-a1"; the legacy id has a fixed name of its own.
QString EmailAccount::keychainAccount() const
{
    return id == legacyID ? QStringLiteral("gmail-app-password") : QStringLiteral("email-password-") + id;
}

QString EmailAccount::displayName() const
{
    return address.isEmpty() ? QStringLiteral("this account") : address;
}

namespace EmailAccountStore {

// The first Gmail account with OAuth keeps it and the rest fall back to password, so list order
// decides. Gmail, Gmail and Fastmail, all with OAuth, come out as true, false, false. Running it
// again changes nothing.
QList<EmailAccount> normalized(QList<EmailAccount> accounts)
{
    bool taken = false;
    for (EmailAccount &account : accounts) {
        if (!account.usesOAuth)
            continue;
        if (account.provider == EmailProvider::gmail && !taken)
            taken = true;
        else
            account.usesOAuth = false;
    }
    return accounts;
}

// Prefers the "accounts" array and uses the top-level fields only when that is absent, not an
// array, or holds something other than objects. The VIP list is read on its own, whichever form
// the accounts take.
Decoded decode(const QJsonObject &object)
{
    Decoded decoded;
    if (const QJsonValue vips = object.value(QStringLiteral("vips")); vips.isArray()) {
        const QJsonArray array = vips.toArray();
        const bool allStrings =
            std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isString(); });
        // One entry that is not a string discards the whole VIP list, not just that entry.
        if (allStrings) {
            for (const QJsonValue &vip : array)
                decoded.vips << vip.toString();
        }
    }

    const QJsonValue accounts = object.value(QStringLiteral("accounts"));
    const QJsonArray array = accounts.toArray();
    // An empty array passes, since all_of holds for no elements. It therefore means "no accounts",
    // and the top-level fields are not consulted.
    const bool arrayOfObjects = accounts.isArray()
        && std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); });
    if (arrayOfObjects) {
        for (const QJsonValue &value : array) {
            const QJsonObject account = value.toObject();
            const std::optional<QString> id = stringMember(account, QStringLiteral("id"));
            // An account without an id is skipped, as its password entry could not be named; the
            // others are kept.
            if (id && !id->isEmpty())
                decoded.accounts << accountFrom(account, *id);
        }
        decoded.accounts = normalized(decoded.accounts);
        return decoded;
    }

    // The single-mailbox form of older versions.
    if (stringMember(object, QStringLiteral("address")).value_or(QString()).isEmpty())
        return decoded;
    // The top-level form has no id, so the account gets the legacy one, which `keychainAccount`
    // maps to the fixed password name.
    decoded.accounts = normalized({accountFrom(object, EmailAccount::legacyID)});
    return decoded;
}

QJsonObject encode(const QList<EmailAccount> &accountsIn, const QStringList &vipsIn)
{
    // Normalised before anything is written, so the array and the top-level copy below agree on
    // who uses OAuth.
    const QList<EmailAccount> accounts = normalized(accountsIn);
    QJsonObject object;
    object.insert(QStringLiteral("version"), kCurrentVersion);
    QJsonArray accountArray;
    for (const EmailAccount &account : accounts) {
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), account.id);
        writeAccountFields(entry, account);
        accountArray.append(entry);
    }
    object.insert(QStringLiteral("accounts"), accountArray);
    QJsonArray vips;
    for (const QString &vip : vipsIn) {
        // VIPs that are empty once trimmed are dropped; duplicates are kept.
        if (const QString trimmed = trimBlanks(vip); !trimmed.isEmpty())
            vips.append(trimmed);
    }
    object.insert(QStringLiteral("vips"), vips);
    // The first account is repeated at the top level in the single-mailbox form, without its id.
    // `decode` ignores this copy as long as the array is intact.
    if (!accounts.isEmpty())
        writeAccountFields(object, accounts.first());
    return object;
}

} // namespace EmailAccountStore

} // namespace brevane

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The mailboxes the user set up and the one file that keeps them, ~/.config/Brevane/email.json
// (version 2, and the single-mailbox form older versions wrote). Values and pure functions only:
// reading and writing the file, and the passwords (which never go into it), are the e-mail
// store's work. Callable from any thread.
namespace brevane {

enum class EmailProvider { gmail, icloud, fastmail, yahoo, custom };

namespace EmailProviders {

// Every provider, in the order the mailbox editor lists them.
[[nodiscard]] QList<EmailProvider> all();

[[nodiscard]] QString rawValue(EmailProvider provider);
// Exact, case-sensitive match of the five raw values.
[[nodiscard]] std::optional<EmailProvider> fromRawValue(const QString &raw);
// A missing or unknown raw value reads as gmail.
[[nodiscard]] EmailProvider fromRawValueOrGmail(const std::optional<QString> &raw);

// The provider's published IMAP-over-TLS host; empty for custom.
[[nodiscard]] QString defaultHost(EmailProvider provider);
inline constexpr quint16 kDefaultPort = 993;
// Only a custom mailbox lets the user type host and port.
[[nodiscard]] bool hostIsEditable(EmailProvider provider);
// Mail can be opened in the provider's web mail by Message-ID.
[[nodiscard]] bool hasWebLink(EmailProvider provider);
// The provider offers the Atom feed fallback.
[[nodiscard]] bool hasAtomFeed(EmailProvider provider);
// The provider shows its app passwords in groups separated by spaces, which people copy with the
// spaces; the spaces are no part of the password. A custom server's password may hold spaces.
[[nodiscard]] bool appPasswordShownInGroups(EmailProvider provider);
// The password as the server expects it: spaces removed only where the provider shows them.
[[nodiscard]] QString cleanedAppPassword(EmailProvider provider, const QString &typed);

// The provider's host; for custom the typed host trimmed of spaces and tabs (line breaks stay), or
// empty. Empty means the mailbox names no server.
[[nodiscard]] QString resolveHost(EmailProvider provider, const std::optional<QString> &customHost);
// The typed port for custom when it is within 1...65535, else 993.
[[nodiscard]] quint16 resolvePort(EmailProvider provider, std::optional<qint64> customPort);

} // namespace EmailProviders

struct EmailAccount
{
    // The id of the mailbox read from the single-mailbox file.
    static inline const QString legacyID = QStringLiteral("legacy");

    QString id = {};
    // The login name and the XOAUTH2 user.
    QString address = {};
    EmailProvider provider = EmailProvider::gmail;
    // Google sign-in instead of an app password; meaningful for gmail only.
    bool usesOAuth = false;
    // Kept as read whatever the provider; used only for custom.
    std::optional<QString> customHost = std::nullopt;
    std::optional<qint64> customPort = std::nullopt;

    [[nodiscard]] QString resolvedHost() const;
    [[nodiscard]] quint16 resolvedPort() const;
    [[nodiscard]] bool effectivelyUsesOAuth() const;
    // The secret-store account of the mailbox's password.
    [[nodiscard]] QString keychainAccount() const;
    // The address, or "this account" when it is empty.
    [[nodiscard]] QString displayName() const;

    bool operator==(const EmailAccount &) const = default;
};

// The codec of email.json. Never fails on reading: what it cannot use it skips.
namespace EmailAccountStore {

inline constexpr int kCurrentVersion = 2;

struct Decoded
{
    QList<EmailAccount> accounts;
    QStringList vips;

    bool operator==(const Decoded &) const = default;
};

// Only one mailbox signs in with Google, since there is one stored sign-in: the first gmail
// mailbox with usesOAuth keeps it, every other loses it. Order and count are kept.
[[nodiscard]] QList<EmailAccount> normalized(QList<EmailAccount> accounts);

[[nodiscard]] Decoded decode(const QJsonObject &object);

// The object to write: version, accounts, VIPs and a copy of the first mailbox at the top level for
// readers of the single-mailbox form. Never a password.
[[nodiscard]] QJsonObject encode(const QList<EmailAccount> &accounts, const QStringList &vips);

} // namespace EmailAccountStore

} // namespace brevane

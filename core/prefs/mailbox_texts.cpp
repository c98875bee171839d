/*
 * Maps each mail provider to its fixed texts and app password page, and converts the port field
 * between text and number. The provider functions share one shape: Gmail breaks out of the switch
 * to the code after it, while the others answer inside or fill in a value there.
 */
#include "core/prefs/mailbox_texts.h"

namespace brevane::MailboxTexts {

QString providerTitle(EmailProvider provider)
{
    switch (provider) {
    case EmailProvider::gmail:
        // Gmail's answer stands after the switch, so a value outside the enum gets it too and the
        // function always returns. With no default case, a compiler can point out a provider added
        // later but not handled here.
        break;
    case EmailProvider::icloud:
        return QStringLiteral("iCloud Mail");
    case EmailProvider::fastmail:
        return QStringLiteral("Fastmail");
    case EmailProvider::yahoo:
        return QStringLiteral("Yahoo Mail");
    case EmailProvider::custom:
        return QStringLiteral("Other (IMAP)");
    }
    return QStringLiteral("Gmail / Google Workspace");
}

QString providerAdvice(EmailProvider provider)
{
    switch (provider) {
    case EmailProvider::gmail:
        break;
    case EmailProvider::icloud:
        return QStringLiteral("Use an app-specific password, not your Apple Account password. Needs "
                              "two-factor authentication.");
    case EmailProvider::fastmail:
        return QStringLiteral(
            "Use an app password scoped to Mail. Fastmail lets you limit what each one can reach.");
    case EmailProvider::yahoo:
        return QStringLiteral("Use a third-party app password, not your login password.");
    case EmailProvider::custom:
        return QStringLiteral("Any IMAP server that supports TLS on a dedicated port. Enter the host your "
                              "provider documents for IMAP.");
    }
    return QStringLiteral("Use an app password, not your login password. Needs 2-Step Verification, and IMAP "
                          "switched on in Gmail settings.");
}

QString addressPlaceholder(EmailProvider provider)
{
    switch (provider) {
    case EmailProvider::gmail:
        break;
    case EmailProvider::icloud:
        return QStringLiteral("you@icloud.com");
    case EmailProvider::fastmail:
        return QStringLiteral("you@fastmail.com");
    case EmailProvider::yahoo:
        return QStringLiteral("you@yahoo.com");
    case EmailProvider::custom:
        return QStringLiteral("you@example.com");
    }
    return QStringLiteral("you@gmail.com");
}

std::optional<QUrl> appPasswordPage(EmailProvider provider)
{
    QString page;
    switch (provider) {
    case EmailProvider::gmail:
        page = QStringLiteral("https://myaccount.google.com/apppasswords");
        break;
    case EmailProvider::icloud:
        page = QStringLiteral("https://account.apple.com/");
        break;
    case EmailProvider::fastmail:
        page = QStringLiteral("https://app.fastmail.com/settings/security/apps");
        break;
    case EmailProvider::yahoo:
        page = QStringLiteral("https://login.yahoo.com/account/security");
        break;
    case EmailProvider::custom:
        // A custom server has no known page, so it leaves before any URL is built.
        return std::nullopt;
    }
    // Strict mode refuses a malformed address rather than repairing it, so a mistyped entry above
    // gives no page.
    const QUrl url(page, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<qint64> portFromText(const QString &text)
{
    // toLongLong alone would also take surrounding spaces; the field's text must be the number alone.
    qsizetype digits = 0;
    // Only ASCII digits pass, with one sign allowed at the very start: "+993" and "-5" go on,
    // while "9 93", "1-2" and digits of other scripts stop here.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 0 && (c == u'+' || c == u'-'))
            continue;
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ++digits;
    }
    // Catches the empty text and a sign standing alone.
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    // The plus is cut off before conversion and a minus is left for it to read. The text is known
    // to be well formed by now, so a failure means overflow, as with 9223372036854775808, one past
    // the largest value.
    const qint64 value = (text.startsWith(u'+') ? text.mid(1) : text).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// The number is written in its plain form, so a port typed as "+0993" comes back as "993".
QString portText(std::optional<qint64> port)
{
    return port ? QString::number(*port) : QString();
}

} // namespace brevane::MailboxTexts

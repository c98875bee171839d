#pragma once

#include "core/mail/email_account.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>

// What the mailbox editor of Preferences says about each provider and how it reads its port field.
// Pure texts and rules; callable from any thread.
namespace brevane::MailboxTexts {

// "Gmail / Google Workspace", "iCloud Mail", "Fastmail", "Yahoo Mail", "Other (IMAP)".
[[nodiscard]] QString providerTitle(EmailProvider provider);
// The note on which password the provider wants.
[[nodiscard]] QString providerAdvice(EmailProvider provider);
// An example address at the provider's own mail domain (a generic example domain for custom).
[[nodiscard]] QString addressPlaceholder(EmailProvider provider);
// The provider's own page where the user makes an app password; none for custom. Settings of the
// application, like the providers' IMAP hosts.
[[nodiscard]] std::optional<QUrl> appPasswordPage(EmailProvider provider);

// The port field's text as stored: the whole text a decimal integer that fits a signed 64-bit
// integer, an optional leading "+" or "-" allowed; no port for anything else (empty text, letters,
// spaces, overflow). Which ports count is the store's rule.
[[nodiscard]] std::optional<qint64> portFromText(const QString &text);
// The stored port as the field shows it; empty for none.
[[nodiscard]] QString portText(std::optional<qint64> port);

} // namespace brevane::MailboxTexts

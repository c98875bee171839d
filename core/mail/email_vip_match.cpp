#include "core/mail/email_vip_match.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace brevane::EmailVIPMatch {

namespace {

// A "+" anywhere but first starts a tag, which does not name another mailbox.
QStringView untagged(QStringView local)
{
    const qsizetype plus = local.indexOf(u'+', 1);
    return plus < 0 ? local : local.first(plus);
}

// Lower-cases A to Z and nothing else: Unicode case mapping turns look-alikes into letters (the
// Kelvin sign U+212A becomes "k"), so a stranger's address could fold into a VIP's.
QString asciiLower(QStringView text)
{
    QString lowered = text.toString();
    for (QChar &c : lowered) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lowered;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A domain in its ASCII form, the one mail is routed by: ASCII as it stands, otherwise its IDNA
// A-labels. A sender's domain must already be written as IDNA gives it back: characters IDNA would
// map to others (the Kelvin sign, full-width letters, capital non-ASCII letters) make it no domain,
// so a look-alike never matches. The user's own entries are mapped as IDNA maps them.
std::optional<QString> asciiDomain(QStringView domain, bool strict)
{
    const QString lowered = asciiLower(domain);
    if (isAscii(lowered))
        return lowered;
    const QByteArray ace = QUrl::toAce(lowered, QUrl::IgnoreIDNWhitelist);
    if (ace.isEmpty() || !isAscii(QString::fromLatin1(ace)))
        return std::nullopt;
    if (strict && QUrl::fromAce(ace, QUrl::IgnoreIDNWhitelist) != lowered)
        return std::nullopt;
    return asciiLower(QString::fromLatin1(ace));
}

} // namespace

bool matches(QStringView senderText, QStringView entryText)
{
    const QString sender = asciiLower(senderText.trimmed());
    const QString entry = asciiLower(entryText.trimmed());
    if (sender.isEmpty() || entry.isEmpty())
        return false;

    const qsizetype senderAt = sender.lastIndexOf(u'@');
    if (senderAt < 0)
        return false;
    const QStringView senderLocal = untagged(QStringView(sender).first(senderAt));
    if (senderLocal.isEmpty() || senderAt + 1 == sender.size())
        return false;
    const std::optional<QString> senderDomain = asciiDomain(QStringView(sender).sliced(senderAt + 1), true);
    if (!senderDomain || senderDomain->isEmpty())
        return false;

    const qsizetype entryAt = entry.lastIndexOf(u'@');
    if (entryAt <= 0) {
        const QStringView named = entryAt == 0 ? QStringView(entry).sliced(1) : QStringView(entry);
        if (named.isEmpty())
            return false;
        const std::optional<QString> domain = asciiDomain(named, false);
        if (!domain || domain->isEmpty())
            return false;
        return *senderDomain == *domain
            || (senderDomain->size() > domain->size() && senderDomain->endsWith(*domain)
                && senderDomain->at(senderDomain->size() - domain->size() - 1) == u'.');
    }
    if (entryAt + 1 == entry.size())
        return false;
    const std::optional<QString> entryDomain = asciiDomain(QStringView(entry).sliced(entryAt + 1), false);
    if (!entryDomain || entryDomain->isEmpty())
        return false;
    return untagged(QStringView(entry).first(entryAt)) == senderLocal && *entryDomain == *senderDomain;
}

bool matches(QStringView sender, const QStringList &vips)
{
    for (const QString &entry : vips) {
        if (matches(sender, QStringView(entry)))
            return true;
    }
    return false;
}

} // namespace brevane::EmailVIPMatch

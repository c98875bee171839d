#include "core/mail/email_vip_match.h"

#include <QString>

namespace brevane::EmailVIPMatch {

namespace {

// A "+" anywhere but first starts a tag, which does not name another mailbox.
QStringView untagged(QStringView local)
{
    const qsizetype plus = local.indexOf(u'+', 1);
    return plus < 0 ? local : local.first(plus);
}

} // namespace

bool matches(QStringView senderText, QStringView entryText)
{
    const QString sender = senderText.trimmed().toString().toLower();
    const QString entry = entryText.trimmed().toString().toLower();
    if (sender.isEmpty() || entry.isEmpty())
        return false;

    const qsizetype senderAt = sender.lastIndexOf(u'@');
    if (senderAt < 0)
        return false;
    const QStringView senderLocal = untagged(QStringView(sender).first(senderAt));
    const QStringView senderDomain = QStringView(sender).sliced(senderAt + 1);
    if (senderLocal.isEmpty() || senderDomain.isEmpty())
        return false;

    const qsizetype entryAt = entry.lastIndexOf(u'@');
    if (entryAt <= 0) {
        const QStringView domain = entryAt == 0 ? QStringView(entry).sliced(1) : QStringView(entry);
        if (domain.isEmpty())
            return false;
        return senderDomain == domain
            || (senderDomain.size() > domain.size() && senderDomain.endsWith(domain)
                && senderDomain[senderDomain.size() - domain.size() - 1] == u'.');
    }
    const QStringView entryDomain = QStringView(entry).sliced(entryAt + 1);
    if (entryDomain.isEmpty())
        return false;
    return untagged(QStringView(entry).first(entryAt)) == senderLocal && entryDomain == senderDomain;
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

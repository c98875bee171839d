/*
 * Decides whether another app's notification becomes a card, and what the card says. decide lowers
 * the app id, turns away the apps in readDirectly, then tries a VIP's name, a one-time code and
 * urgent wording in that order. cardText then shapes the text for a VIP's card. Names are compared
 * in the form normalized gives them, while results carry the original spelling.
 */
#include "core/messages/notification_mirror_policy.h"

#include "core/base/horizontal_whitespace.h"
#include "core/cards/otp_detector.h"
#include "core/cards/urgency_detector.h"

namespace brevane::NotificationMirrorPolicy {
namespace {

// Case, diacritics and width folded; runs of whitespace as one space.
QString normalized(const QString &text)
{
    // Decomposing first splits an accented letter into its base and a mark, which the loop can
    // then drop: " JOSÉ  Díaz " ends as "jose diaz".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.toCaseFolded().simplified();
}

// `text` starts with `name` and the name ends there or before a non-letter.
bool startsWithName(const QString &text, const QString &name)
{
    // Both strings must be normalized already. "ann lee" is found in "ann lee (work)" but not in
    // "ann leeson".
    if (!text.startsWith(name))
        return false;
    return text.size() == name.size() || !text.at(name.size()).isLetter();
}

QString inLowerCase(const QString &appID)
{
    return appID.toLower();
}

} // namespace

// Entries are matched whole against a lowered id, so one written with a capital would never match.
const QStringList &readDirectly()
{
    static const QStringList apps {
        QStringLiteral("com.apple.mobilesms"),
        QStringLiteral("com.apple.mail"),
        QStringLiteral("com.brevane.app"),
        QStringLiteral("brevane"),
    };
    return apps;
}

const QStringList &messagingApps()
{
    static const QStringList apps {
        // Bundle ids.
        QStringLiteral("com.tinyspeck.slackmacgap"),
        QStringLiteral("net.whatsapp.whatsapp"),
        QStringLiteral("desktop.whatsapp"),
        QStringLiteral("com.microsoft.teams2"),
        QStringLiteral("com.microsoft.teams"),
        QStringLiteral("us.zoom.xos"),
        QStringLiteral("org.whispersystems.signal-desktop"),
        QStringLiteral("ru.keepcoder.telegram"),
        QStringLiteral("org.telegram.desktop"),
        QStringLiteral("com.hnc.discord"),
        QStringLiteral("com.facebook.archon.developerid"),
        // The same apps on Linux: desktop-entry ids (native packages and
        // Flatpak), then the application names their notifications carry.
        QStringLiteral("slack"),
        QStringLiteral("com.slack.slack"),
        QStringLiteral("whatsapp-for-linux"),
        QStringLiteral("com.github.eneshecan.whatsappforlinux"),
        QStringLiteral("whatsdesk"),
        QStringLiteral("teams-for-linux"),
        QStringLiteral("com.github.ismaelmartinez.teams_for_linux"),
        QStringLiteral("teams"),
        QStringLiteral("zoom"),
        QStringLiteral("us.zoom.zoom"),
        QStringLiteral("signal-desktop"),
        QStringLiteral("org.signal.signal"),
        QStringLiteral("telegramdesktop"),
        QStringLiteral("telegram-desktop"),
        QStringLiteral("discord"),
        QStringLiteral("com.discordapp.discord"),
        QStringLiteral("caprine"),
        QStringLiteral("com.sindresorhus.caprine"),
        QStringLiteral("whatsapp"),
        QStringLiteral("microsoft teams"),
        QStringLiteral("microsoft teams - preview"),
        QStringLiteral("signal"),
        QStringLiteral("telegram desktop"),
        QStringLiteral("telegram"),
        QStringLiteral("messenger"),
    };
    return apps;
}

bool isPhoneLinkRepost(const MirroredNotification &notification)
{
    static const QStringList daemon {
        QStringLiteral("org.kde.kdeconnect.daemon"),
        QStringLiteral("kde connect"),
        QStringLiteral("kdeconnect"),
    };
    return daemon.contains(inLowerCase(notification.appID.trimmed()));
}

std::optional<QString> matchedVIP(const MirroredNotification &notification, const QStringList &vipNames)
{
    const QString title = normalized(notification.title);
    const QString subtitle = normalized(notification.subtitle.value_or(QString()));
    const QString body = normalized(notification.body);
    for (const QString &name : vipNames) {
        const QString folded = normalized(name);
        // A single word would match too many people. This also drops an empty name, which would
        // otherwise match an empty title.
        if (!folded.contains(QLatin1Char(' ')))
            continue;
        // The body needs the colon because a name may simply be mentioned there: "Ann Lee: running
        // late" is from her, "Ann Lee is late" is not.
        if (startsWithName(title, folded) || startsWithName(subtitle, folded)
            || body.startsWith(folded + QLatin1Char(':')))
            return name;
    }
    return std::nullopt;
}

Decision decide(const MirroredNotification &notification, const QStringList &vipNames)
{
    const QString app = inLowerCase(notification.appID);
    if (readDirectly().contains(app))
        return Decision::ignored();
    const bool chat = messagingApps().contains(app);
    // Runs before the search for a code, so a code sent by a VIP in a chat app becomes a VIP card.
    if (chat) {
        if (const std::optional<QString> name = matchedVIP(notification, vipNames))
            return Decision::vip(*name);
    }
    // The line breaks keep the fields apart; without them, digits ending the title would run into
    // digits starting the body.
    const QString all = notification.title + QLatin1Char('\n') + notification.subtitle.value_or(QString())
        + QLatin1Char('\n') + notification.body;
    if (const std::optional<QString> code = OTPDetector::detect(all))
        return Decision::otp(*code);
    // A code counts from any app that got this far, but urgent words count only in a chat app, and
    // only in the body.
    if (chat && UrgencyDetector::isUrgent(notification.body)) {
        if (!notification.title.isEmpty())
            return Decision::urgent(notification.title);
        // With neither title nor subtitle, the decision is still urgent and its sender is empty.
        return Decision::urgent(notification.subtitle.value_or(QString()));
    }
    return Decision::ignored();
}

CardText cardText(const MirroredNotification &notification, const QString &vipName)
{
    const QString name = normalized(vipName);
    CardText text {.message = notification.body, .context = std::nullopt};
    // The prefix is tested on the folded body but cut from the original. Folding can change the
    // length, so the cut goes by the colon and not by the name's size: for "Jose Diaz", the body
    // "José Díaz: on my way" gives "on my way".
    if (normalized(notification.body).startsWith(name + QLatin1Char(':'))) {
        const qsizetype colon = notification.body.indexOf(QLatin1Char(':'));
        text.message =
            HorizontalWhitespace::trimmed(QStringView(notification.body).mid(colon + 1)).toString();
    }
    const QString title = normalized(notification.title);
    // For Ann Lee, the title "Ann Lee" adds nothing and is left out, while "Launch team" becomes
    // the context in its original spelling.
    if (!title.isEmpty() && !startsWithName(title, name))
        text.context = notification.title;
    return text;
}

QStringList cleanedNames(const QStringList &names)
{
    QStringList kept;
    // Holds the folded form of each name in kept, so the first spelling wins: "José  Díaz"
    // followed by "jose diaz" leaves "José Díaz".
    QStringList keptFolded;
    for (const QString &name : names) {
        const QString cleaned = name.simplified();
        if (cleaned.isEmpty())
            continue;
        const QString folded = normalized(cleaned);
        if (keptFolded.contains(folded))
            continue;
        kept.append(cleaned);
        keptFolded.append(folded);
    }
    return kept;
}

bool isFullName(const QString &name)
{
    // The same test matchedVIP uses to pass over a name. Folding trims the ends, so "Ann " is not
    // a full name.
    return normalized(name).contains(QLatin1Char(' '));
}

} // namespace brevane::NotificationMirrorPolicy

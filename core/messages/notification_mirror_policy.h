#pragma once

#include "core/messages/mirrored_notification.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a mirrored notification becomes, and the name rules that the mirror,
// the shell and the settings screens share. Pure and stateless.
namespace brevane::NotificationMirrorPolicy {

struct Decision
{
    enum class Kind {
        vip, // `value` is the VIP's name as the list holds it
        otp, // `value` is the code
        urgent, // `value` is the sender
        ignore,
    };
    Kind kind = Kind::ignore;
    QString value = {};

    [[nodiscard]] static Decision vip(const QString &name) { return {Kind::vip, name}; }
    [[nodiscard]] static Decision otp(const QString &code) { return {Kind::otp, code}; }
    [[nodiscard]] static Decision urgent(const QString &sender) { return {Kind::urgent, sender}; }
    [[nodiscard]] static Decision ignored() { return {}; }
    bool operator==(const Decision &) const = default;
};

// Applications whose texts Brevane reads itself, or Brevane itself: never
// mirrored. Lower case.
[[nodiscard]] const QStringList &readDirectly();
// Chat applications, lower case: their bundle ids and, beside them, the
// desktop-entry ids and application names the same apps use on Linux.
[[nodiscard]] const QStringList &messagingApps();

// Posted on the desktop by the phone link's daemon (KDE Connect), which posts a
// copy of every notification of the phone there (app name "KDE Connect",
// desktop entry "org.kde.kdeconnect.daemon"): while the phone link relays the
// phone's notifications itself, these copies are not mirrored again.
[[nodiscard]] bool isPhoneLinkRepost(const MirroredNotification &notification);

[[nodiscard]] Decision decide(const MirroredNotification &notification, const QStringList &vipNames);
// The first name of `vipNames` (as written there) the notification is from:
// a full name at the start of the title or subtitle, or followed by ":" at
// the start of the body.
[[nodiscard]] std::optional<QString> matchedVIP(
    const MirroredNotification &notification, const QStringList &vipNames);

struct CardText
{
    QString message;
    // The title when it names a channel or group rather than the VIP.
    std::optional<QString> context;
    bool operator==(const CardText &) const = default;
};
[[nodiscard]] CardText cardText(const MirroredNotification &notification, const QString &vipName);

// Single-spaced, without empty names and without a name whose folded form an
// earlier one already has; input order.
[[nodiscard]] QStringList cleanedNames(const QStringList &names);
// Only a first and a last name can match a notification.
[[nodiscard]] bool isFullName(const QString &name);

} // namespace brevane::NotificationMirrorPolicy

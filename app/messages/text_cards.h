#pragma once

#include "app/messages/vip_store.h"
#include "core/cards/activity_item.h"
#include "core/messages/mirror_status.h"
#include "core/messages/mirrored_notification.h"
#include "core/messages/notification_mirror_policy.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <optional>

namespace brevane {

class ActivityModel;
class Clipboard;
class RateLimiter;
class SettingsModel;

// Who posted a mirrored notification, as the desktop knows the app.
struct AppIdentity
{
    QString name;
    // The desktop entry that starts the app; none when none is installed or it starts nothing.
    std::optional<QString> desktopEntry;
};

// Turns what the Messages watcher and the notification mirror report into
// cards: every card complete, posted to the card model, which shows or holds
// it by its hold policy. Codes and urgent texts pass the routing rule first,
// then their rate limit (6 a minute each): codes over it are dropped, urgent
// cards over it are held and counted, as a Focus holds cards. Main thread only.
class TextCards
{
public:
    // `clipboard` takes the codes copied on arrival.
    TextCards(ActivityModel &model, SettingsModel &settings, RateLimiter &otpLimiter,
        RateLimiter &urgentLimiter, Clipboard &clipboard);

    void postVIPText(const QString &name, const QString &text, const QString &handle,
        const std::optional<QString> &imagePath, const std::optional<QString> &chatTarget,
        std::optional<qint64> rowID);
    void postUrgentText(const QString &sender, const QString &text);
    // Also the target of the mail watchers' codes.
    void postOTP(const QString &code, const QString &from);
    void messagesAccessLost();
    void messagesAccessBack();

    // `contacts`: the VIPs other than the user, for the photo of a VIP card.
    void mirrorSurfaced(const MirroredNotification &notification,
        const NotificationMirrorPolicy::Decision &decision, const AppIdentity &app,
        const QList<VIPContact> &contacts);
    void mirrorStatusChanged(const MirrorStatus &status);

private:
    [[nodiscard]] bool mayPresent(bool urgent, const QString &code = {}) const;
    // An urgent card that passed the routing rule: shown within the limit, held beyond it.
    void postUrgent(const ActivityItem &card);

    ActivityModel &m_model;
    SettingsModel &m_settings;
    RateLimiter &m_otpLimiter;
    RateLimiter &m_urgentLimiter;
    Clipboard &m_clipboard;
    std::optional<QUuid> m_messagesTroubleCardID;
    bool m_mirrorTroubleShown = false;
    // A flood is logged once, not once per card it brings.
    bool m_urgentFloodLogged = false;
    bool m_otpFloodLogged = false;
};

} // namespace brevane

#pragma once

#include "app/messages/vip_store.h"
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
    std::optional<QString> openURL;
};

// Turns what the Messages watcher and the notification mirror report into
// cards: every card complete, posted to the card model, which shows or holds
// it by its hold policy. Codes and urgent texts pass the routing rule first,
// and codes the rate limit (6 a minute). Main thread only.
class TextCards
{
public:
    // `clipboard` takes the codes copied on arrival.
    TextCards(ActivityModel &model, SettingsModel &settings, RateLimiter &otpLimiter, Clipboard &clipboard);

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

    ActivityModel &m_model;
    SettingsModel &m_settings;
    RateLimiter &m_otpLimiter;
    Clipboard &m_clipboard;
    std::optional<QUuid> m_messagesTroubleCardID;
    bool m_mirrorTroubleShown = false;
};

} // namespace brevane

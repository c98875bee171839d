#pragma once

#include "app/base/feature.h"
#include "app/messages/text_cards.h"
#include "app/messages/vip_store.h"
#include "core/messages/mirror_status.h"
#include "platform/notifications/notification_center.h"

#include <QHash>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

namespace brevane {

class AIStore;
class AppContext;
class CardsFeature;
class MessageWatcher;
class NotificationMirrorWatcher;
class PhoneTextWatcher;
class ReplySender;
class TextCards;

// The messages area: the VIP list, the Messages watcher and the phone's texts
// and the cards they report (started once at "startEngines", following the VIP
// list whenever it is saved), the AI reply settings and suggestions, and the
// sender of replies to texts through the phone, which it installs as the card
// model's way to reply.
class MessagesFeature final : public Feature
{
public:
    MessagesFeature(AppContext &context, CardsFeature &cards);
    ~MessagesFeature() override;
    Q_DISABLE_COPY_MOVE(MessagesFeature)

    [[nodiscard]] AIStore &aiStore() { return *m_aiStore; }
    [[nodiscard]] ReplySender &replies() { return *m_replies; }
    [[nodiscard]] VIPStore &vipStore() { return *m_vipStore; }
    [[nodiscard]] TextCards &textCards() { return *m_textCards; }
    // The running Messages watcher; none before the engines started.
    [[nodiscard]] MessageWatcher *messageWatcher() { return m_watcher.get(); }
    [[nodiscard]] bool enginesStarted() const { return m_enginesStarted; }
    // The running notification mirror; none while it is off or before the engines started.
    [[nodiscard]] NotificationMirrorWatcher *notificationMirror() { return m_mirror.get(); }
    // Texts and notifications from the phone; none without a phone link in the context.
    [[nodiscard]] PhoneTextWatcher *phoneTexts() { return m_phone.get(); }

    [[nodiscard]] QList<LaunchStep> launchSteps() override;
    [[nodiscard]] QList<LaunchStep> terminationSteps() override;

    // A new watcher from the VIP file, replacing the running one.
    void startMessageWatcher();
    // Starts, retargets or stops the mirror by the mirror setting.
    void startNotificationMirror();
    // "BrevaneVIPChanged".
    void vipChanged();

    // Installed by the shell: the phone link's state whenever it changes (whether
    // its daemon runs, and the name of the phone connected through it, "" when none).
    std::function<void(bool running, const QString &phoneName)> onPhoneLinkChanged;

private:
    enum class PhoneLinkState {
        unknown,
        noDaemon,
        noPhone,
        connected,
    };

    void startEngines();
    // appIdentity() of `appID`, remembered while the mirror runs: a flood from one app reads its
    // desktop entry once, not once per notification.
    [[nodiscard]] AppIdentity knownApp(const QString &appID);
    void phoneLinkChanged();
    // The mirror's status, with the phone's count when the mirror follows streams.
    void mirrorStatusChanged(MirrorStatus status);

    AppContext &m_context;
    CardsFeature &m_cards;
    std::unique_ptr<AIStore> m_aiStore;
    std::unique_ptr<ReplySender> m_replies;
    std::unique_ptr<VIPStore> m_vipStore;
    std::unique_ptr<TextCards> m_textCards;
    std::unique_ptr<PhoneTextWatcher> m_phone;
    std::unique_ptr<MessageWatcher> m_watcher;
    std::unique_ptr<NotificationMirrorWatcher> m_mirror;
    // The VIPs other than the user, for the photos of mirrored VIP cards.
    QList<VIPContact> m_mirrorContacts;
    QHash<QString, AppIdentity> m_knownApps;
    bool m_enginesStarted = false;
    std::optional<MirrorStatus> m_mirrorStatus;
    PhoneLinkState m_phoneState = PhoneLinkState::unknown;
    bool m_toldNoPhoneLink = false;
    bool m_toldNoPhone = false;
    ObservationToken m_vipObserver;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace brevane

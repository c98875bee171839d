/*
 * Turns new texts and notifications into cards and sends replies back. Three sources (the message
 * watcher, the notification mirror and, with a phone link, the phone watcher) report through
 * callbacks that end in the shared TextCards. No source starts until startEngines() has run. After
 * that a VIP change replaces the message watcher, while a running mirror keeps going and takes the
 * new names and contacts. Several callbacks hold raw pointers to this object or its parts, so the
 * destructor takes the sources down in a fixed order.
 */
#include "app/messages/messages_feature.h"

#include "app/base/app_context.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/messages/ai_store.h"
#include "app/messages/app_identity.h"
#include "app/messages/message_watcher.h"
#include "app/messages/notification_mirror_watcher.h"
#include "app/messages/phone_text_watcher.h"
#include "app/messages/reply_sender.h"
#include "app/messages/text_cards.h"
#include "app/messages/vip_store.h"
#include "platform/desktop/clipboard.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
#include "platform/phone/phone_link.h"

namespace brevane {

using namespace Qt::StringLiterals;

// Builds the parts but starts nothing: startEngines() starts the phone watcher and makes the
// message watcher and the mirror. Without a phone link m_phone stays null, which the other methods
// check before using it.
MessagesFeature::MessagesFeature(AppContext &context, CardsFeature &cards)
    : m_context(context)
    , m_cards(cards)
    , m_aiStore(std::make_unique<AIStore>(context.notifications, *context.keychain, context.sharedAlerts()))
    , m_vipStore(std::make_unique<VIPStore>(context.notifications, context.sharedAlerts()))
    , m_textCards(std::make_unique<TextCards>(
          cards.model(), cards.settings(), cards.otpLimiter(), cards.urgentLimiter(), *context.clipboard))
{
    if (context.phoneLink) {
        TextCards *textCards = m_textCards.get();
        PhoneTextWatcher::Callbacks callbacks {
            .onNew =
                [textCards](const QString &name, const QString &text, const QString &handle,
                    const std::optional<QString> &imagePath, const QString &chatTarget) {
                    // A text from the phone brings no Messages row id, so the card gets none; the
                    // callback in startMessageWatcher() passes the one it receives.
                    textCards->postVIPText(name, text, handle, imagePath, chatTarget, std::nullopt);
                },
            .onOTP = [textCards](
                         const QString &code, const QString &from) { textCards->postOTP(code, from); },
            .onUrgent = [textCards](const QString &from,
                            const QString &text) { textCards->postUrgentText(from, text); },
            .onMirrored =
                [this, textCards](const MirroredNotification &notification,
                    const NotificationMirrorPolicy::Decision &decision) {
                    // The phone's apps have no desktop entry to open: the card names the app only.
                    textCards->mirrorSurfaced(notification, decision,
                        AppIdentity {notification.appID, std::nullopt}, m_mirrorContacts);
                },
            .onLinkChanged = [this] { phoneLinkChanged(); },
            .onNotificationSeen =
                [this] {
                    // Only the following status is given the phone's count, so only that one is
                    // reported again to refresh it.
                    if (m_mirrorStatus && m_mirrorStatus->kind == MirrorStatus::Kind::following)
                        mirrorStatusChanged(*m_mirrorStatus);
                },
        };
        m_phone = std::make_unique<PhoneTextWatcher>(*context.phoneLink, context.scheduler,
            context.makeQueue(QStringLiteral("com.brevane.phone")),
            Paths::applicationSupport() + QStringLiteral("/phone_threads.json"), std::move(callbacks));
    }
    // m_phone may be null here and the sender is still made. Its reason why replies are
    // unavailable, or an empty string when it has none, goes to the card model; phoneLinkChanged()
    // asks for it again.
    m_replies = std::make_unique<ReplySender>(m_phone.get(), context.scheduler);
    cards.model().setReplyUnavailableReason(m_replies->unavailableReason().value_or(QString()));
    // Captures the bare sender pointer, while the card model belongs to the cards feature, so the
    // destructor has to empty this function again.
    cards.model().sendReply = [replies = m_replies.get()](const QString &handle, const QString &text,
                                  const std::optional<QString> &groupChatGUID,
                                  std::optional<qint64> messageRowID, ActivityModel::ReplyFailure onFailure) {
        replies->send(handle, text, groupChatGUID, messageRowID, std::move(onFailure));
    };
}

// The signals and the VIP observer go first, since either could otherwise start a new watcher or
// mirror halfway through. The callbacks of the sources use m_textCards, which is still alive here
// because members are destroyed only after this body.
MessagesFeature::~MessagesFeature()
{
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
    m_vipObserver.reset();
    // The sender listens to the phone's sent texts: it goes first.
    m_replies.reset();
    m_phone.reset();
    if (m_watcher)
        m_watcher->stop();
    m_watcher.reset();
    if (m_mirror)
        m_mirror->stop();
    m_mirror.reset();
    m_cards.model().sendReply = {};
}

QList<LaunchStep> MessagesFeature::terminationSteps()
{
    // Stopped before the run is marked as ended cleanly, so that a hang here
    // counts as the crash it is at the next launch. Only stopped: the watcher
    // goes (and waits for its queue) with the feature. The mirror ends with the
    // process.
    return {{u"stopMessageWatcher"_s, [this] {
                 // Null when the run ends before the engines started.
                 if (m_watcher)
                     m_watcher->stop();
             }}};
}

// The settings are connected ahead of the engines, so no change falls between the two:
// startEngines() reads the current settings and later changes come through the signals.
QList<LaunchStep> MessagesFeature::launchSteps()
{
    return {
        {u"settingsSubscriptions"_s,
            [this] {
                SettingsModel &settings = m_cards.settings();
                // The context object is the settings model, not this feature, so the connections
                // would not end with the feature; the destructor cuts those kept in m_connections.
                m_connections.push_back(
                    QObject::connect(&settings, &SettingsModel::mirrorNotificationsChanged, &settings,
                        [this] { startNotificationMirror(); }));
                m_connections.push_back(
                    QObject::connect(&settings, &SettingsModel::mirrorVIPNamesChanged, &settings, [this] {
                        // New names need no restart of a running mirror. The phone gets them with
                        // a flag that is true only when the engines have started and mirroring is
                        // on, the same condition startNotificationMirror() uses.
                        const QStringList names =
                            NotificationMirrorPolicy::cleanedNames(m_cards.settings().mirrorVIPNames());
                        if (m_mirror)
                            m_mirror->setVIPNames(names);
                        if (m_phone)
                            m_phone->setMirrorNames(
                                names, m_enginesStarted && m_cards.settings().mirrorNotifications());
                    }));
            }},
        {u"startEngines"_s, [this] { startEngines(); }},
        {u"registerObservers"_s,
            [this] {
                m_vipObserver =
                    m_context.notifications.observe(QString::fromLatin1(VIPStore::changedNotification),
                        nullptr, [this](const QVariantMap &) { vipChanged(); });
            }},
    };
}

void MessagesFeature::startEngines()
{
    // A second call returns here. The flag must be set before the calls below, because both refuse
    // to start anything while it is false.
    if (std::exchange(m_enginesStarted, true))
        return;
    // The phone gets its contacts from startMessageWatcher(), and its mirror names with the flag
    // turned on from startNotificationMirror().
    if (m_phone)
        m_phone->start();
    startMessageWatcher();
    startNotificationMirror();
}

// A message watcher takes its contacts at construction, so a changed list means a new watcher. The
// mirror only needs its contacts loaded again.
void MessagesFeature::vipChanged()
{
    startMessageWatcher();
    startNotificationMirror();
}

// Can be called repeatedly. Mirroring that is off, or engines not yet started, removes the mirror;
// a running mirror gets the current names; otherwise a new one is made. The phone is told ahead of
// the early returns, so it also learns when mirroring is turned off.
void MessagesFeature::startNotificationMirror()
{
    SettingsModel &settings = m_cards.settings();
    if (m_phone)
        m_phone->setMirrorNames(NotificationMirrorPolicy::cleanedNames(settings.mirrorVIPNames()),
            m_enginesStarted && settings.mirrorNotifications());
    if (!m_enginesStarted || !settings.mirrorNotifications()) {
        if (m_mirror)
            m_mirror->stop();
        m_mirror.reset();
        // With mirroring wanted but the engines not started, the text is empty rather than saying
        // it is off.
        settings.setMirrorStatus(settings.mirrorNotifications() ? QString() : QStringLiteral("Off."));
        return;
    }
    // Refilled for a running mirror too: its callback and the phone's read m_mirrorContacts when a
    // notification arrives, so a changed list applies without a restart.
    m_mirrorContacts.clear();
    for (const VIPContact &contact : VIPStore::loadContacts(m_context.sharedAlerts())) {
        if (!contact.isSelf)
            m_mirrorContacts.append(contact);
    }
    const QStringList names = NotificationMirrorPolicy::cleanedNames(settings.mirrorVIPNames());
    if (m_mirror) {
        m_mirror->setVIPNames(names);
        return;
    }
    settings.setMirrorStatus(QStringLiteral("Starting…"));
    m_knownApps.clear();
    TextCards *cards = m_textCards.get();
    auto mirror = std::make_unique<NotificationMirrorWatcher>(
        names,
        [this, cards](
            const MirroredNotification &notification, const NotificationMirrorPolicy::Decision &decision) {
            // The phone link's daemon posts a copy of each of the phone's notifications on the
            // desktop; while the link relays them itself, the copy would be a second card.
            if (m_phone && m_phone->carriesNotifications()
                && NotificationMirrorPolicy::isPhoneLinkRepost(notification))
                return;
            cards->mirrorSurfaced(notification, decision, knownApp(notification.appID), m_mirrorContacts);
        },
        [this](const MirrorStatus &status) { mirrorStatusChanged(status); }, m_context.fileEvents.get(),
        m_context.notificationRecords.get(), m_context.scheduler,
        m_context.makeQueue(QStringLiteral("com.brevane.notificationmirror")),
        Paths::notificationDatabaseDirectory());
    // Runs the first scan before it returns. What that scan reports is queued to the main thread,
    // so it arrives after m_mirror has been set.
    mirror->start();
    m_mirror = std::move(mirror);
}

// Keeps at most 64 identities. A 65th app empties the whole table and is then stored alone; the
// others are looked up again when next seen.
AppIdentity MessagesFeature::knownApp(const QString &appID)
{
    constexpr qsizetype kRemembered = 64;
    if (const auto known = m_knownApps.constFind(appID); known != m_knownApps.cend())
        return *known;
    if (m_knownApps.size() >= kRemembered)
        m_knownApps.clear();
    const AppIdentity identity = appIdentity(appID);
    m_knownApps.insert(appID, identity);
    return identity;
}

// The old watcher is stopped before the new one starts, so no message is reported by both. It is
// destroyed only when the new one is assigned at the end.
void MessagesFeature::startMessageWatcher()
{
    if (!m_enginesStarted)
        return;
    if (m_watcher)
        m_watcher->stop();
    TextCards *cards = m_textCards.get();
    MessageWatcher::Callbacks callbacks {
        .onNew = [cards](const QString &name, const QString &text, const QString &handle,
                     const std::optional<QString> &imagePath, const std::optional<QString> &chatTarget,
                     qint64 rowID) { cards->postVIPText(name, text, handle, imagePath, chatTarget, rowID); },
        .onOTP = [cards](const QString &code, const QString &from) { cards->postOTP(code, from); },
        .onUrgent = [cards](const QString &from, const QString &text) { cards->postUrgentText(from, text); },
        .onTrouble = [cards] { cards->messagesAccessLost(); },
        .onRecovered = [cards] { cards->messagesAccessBack(); },
    };
    // One reading of the VIP file serves both the phone and the new watcher, so they work from the
    // same list.
    const QList<VIPContact> contacts = VIPStore::loadContacts(m_context.sharedAlerts());
    if (m_phone)
        m_phone->setContacts(contacts);
    auto watcher = std::make_unique<MessageWatcher>(Paths::messagesDatabase(), contacts, std::move(callbacks),
        m_context.fileEvents.get(), m_context.scheduler,
        m_context.makeQueue(QStringLiteral("com.brevane.watcher")));
    watcher->start();
    m_watcher = std::move(watcher);
}

} // namespace brevane

namespace brevane {

// Stores the status as it came and adds the phone's count only to the copy that goes to the cards.
// A later phone notification can then pass m_mirrorStatus in again and have the count read anew.
void MessagesFeature::mirrorStatusChanged(MirrorStatus status)
{
    m_mirrorStatus = status;
    if (status.kind == MirrorStatus::Kind::following && m_phone)
        status.phone = m_phone->notificationsSeen();
    m_textCards->mirrorStatusChanged(status);
}

// Reached only through the phone watcher's callback, which exists only when the context has a
// phone link, so the link is dereferenced without a check.
void MessagesFeature::phoneLinkChanged()
{
    m_cards.model().setReplyUnavailableReason(m_replies->unavailableReason().value_or(QString()));
    const PhoneLink &link = *m_context.phoneLink;
    bool texts = false;
    QString phoneName;
    // The first device that can carry texts gives the name, with its id standing in for an empty
    // one. For A (no texts), B (texts, no name) and C (texts), the result is B's id.
    for (const PhoneDevice &device : link.devices()) {
        if (device.texts && !texts)
            phoneName = device.name.isEmpty() ? device.id : device.name;
        texts = texts || device.texts;
    }
    // Called ahead of the comparison below, since the phone's name can change while the state
    // stays connected.
    if (onPhoneLinkChanged)
        onPhoneLinkChanged(link.daemonPresent(), phoneName);
    const PhoneLinkState state = !link.daemonPresent() ? PhoneLinkState::noDaemon
        : texts                                        ? PhoneLinkState::connected
                                                       : PhoneLinkState::noPhone;
    // The log lines below are for changes only. m_phoneState begins as unknown, which is never
    // computed above, so the first call gets past this check.
    if (state == m_phoneState)
        return;
    m_phoneState = state;
    switch (state) {
    case PhoneLinkState::unknown:
        break;
    case PhoneLinkState::noDaemon:
        // Said once a run: a person without a phone link is told what to do, not reminded.
        if (!std::exchange(m_toldNoPhoneLink, true))
            qCInfo(lcMessages,
                "Brevane: KDE Connect is not running, so texts from your phone can't reach Brevane. Install "
                "KDE Connect (the kdeconnect package), pair your Android phone in its settings, and allow "
                "SMS and notifications on the phone. Email VIPs and desktop notifications work without it.");
        break;
    case PhoneLinkState::noPhone:
        if (!std::exchange(m_toldNoPhone, true))
            qCInfo(lcMessages,
                "Brevane: KDE Connect is running but no paired phone is reachable, so texts can't reach "
                "Brevane until your phone connects.");
        break;
    case PhoneLinkState::connected:
        qCInfo(lcMessages, "Brevane: texts from your phone come through KDE Connect");
        break;
    }
}

} // namespace brevane

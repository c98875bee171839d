#include "app/messages/messages_feature.h"

#include "app/base/app_context.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/cards/settings_model.h"
#include "app/messages/ai_store.h"
#include "app/messages/app_identity.h"
#include "app/messages/message_watcher.h"
#include "app/messages/notification_mirror_watcher.h"
#include "app/messages/reply_sender.h"
#include "app/messages/text_cards.h"
#include "app/messages/vip_store.h"
#include "platform/desktop/clipboard.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/paths/paths.h"

namespace brevane {

using namespace Qt::StringLiterals;

MessagesFeature::MessagesFeature(AppContext &context, CardsFeature &cards)
    : m_context(context)
    , m_cards(cards)
    , m_aiStore(std::make_unique<AIStore>(context.notifications, *context.keychain, context.sharedAlerts()))
    , m_replies(std::make_unique<ReplySender>(
          context.messages, context.makeQueue(QStringLiteral("com.brevane.reply"))))
    , m_vipStore(std::make_unique<VIPStore>(context.notifications, context.sharedAlerts()))
    , m_textCards(std::make_unique<TextCards>(
          cards.model(), cards.settings(), cards.otpLimiter(), cards.urgentLimiter(), *context.clipboard))
{
    Q_ASSERT(context.messages);
    cards.model().sendReply = [replies = m_replies.get()](const QString &handle, const QString &text,
                                  const std::optional<QString> &groupChatGUID,
                                  std::optional<qint64> messageRowID, ActivityModel::ReplyFailure onFailure) {
        replies->send(handle, text, groupChatGUID, messageRowID, std::move(onFailure));
    };
}

MessagesFeature::~MessagesFeature()
{
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
    m_vipObserver.reset();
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
                 if (m_watcher)
                     m_watcher->stop();
             }}};
}

QList<LaunchStep> MessagesFeature::launchSteps()
{
    return {
        {u"settingsSubscriptions"_s,
            [this] {
                SettingsModel &settings = m_cards.settings();
                m_connections.push_back(
                    QObject::connect(&settings, &SettingsModel::mirrorNotificationsChanged, &settings,
                        [this] { startNotificationMirror(); }));
                m_connections.push_back(
                    QObject::connect(&settings, &SettingsModel::mirrorVIPNamesChanged, &settings, [this] {
                        if (m_mirror)
                            m_mirror->setVIPNames(
                                NotificationMirrorPolicy::cleanedNames(m_cards.settings().mirrorVIPNames()));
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
    if (std::exchange(m_enginesStarted, true))
        return;
    startMessageWatcher();
    startNotificationMirror();
}

void MessagesFeature::vipChanged()
{
    startMessageWatcher();
    startNotificationMirror();
}

void MessagesFeature::startNotificationMirror()
{
    SettingsModel &settings = m_cards.settings();
    if (!m_enginesStarted || !settings.mirrorNotifications()) {
        if (m_mirror)
            m_mirror->stop();
        m_mirror.reset();
        settings.setMirrorStatus(settings.mirrorNotifications() ? QString() : QStringLiteral("Off."));
        return;
    }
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
            cards->mirrorSurfaced(notification, decision, knownApp(notification.appID), m_mirrorContacts);
        },
        [cards](const MirrorStatus &status) { cards->mirrorStatusChanged(status); },
        m_context.fileEvents.get(), m_context.notificationRecords.get(), m_context.scheduler,
        m_context.makeQueue(QStringLiteral("com.brevane.notificationmirror")),
        Paths::notificationDatabaseDirectory());
    mirror->start();
    m_mirror = std::move(mirror);
}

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
    auto watcher = std::make_unique<MessageWatcher>(Paths::messagesDatabase(),
        VIPStore::loadContacts(m_context.sharedAlerts()), std::move(callbacks), m_context.fileEvents.get(),
        m_context.scheduler, m_context.makeQueue(QStringLiteral("com.brevane.watcher")));
    watcher->start();
    m_watcher = std::move(watcher);
}

} // namespace brevane

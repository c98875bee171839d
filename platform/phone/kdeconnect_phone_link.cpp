#include "platform/phone/kdeconnect_phone_link.h"

#include "core/base/log_escape.h"
#include "platform/logging/logging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <memory>

namespace brevane {
namespace {

const QString kDaemonInterface = QStringLiteral("org.kde.kdeconnect.daemon");
const QString kPhoneDeviceInterface = QStringLiteral("org.kde.kdeconnect.device");
const QString kConversationsInterface = QStringLiteral("org.kde.kdeconnect.device.conversations");
const QString kNotificationsInterface = QStringLiteral("org.kde.kdeconnect.device.notifications");
const QString kNotificationInterface = QStringLiteral("org.kde.kdeconnect.device.notifications.notification");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSmsPlugin = QStringLiteral("kdeconnect_sms");
const QString kNotificationsPlugin = QStringLiteral("kdeconnect_notifications");
const QString kDevicesPrefix = QStringLiteral("/modules/kdeconnect/devices/");

// The fields this client reads of a message; later daemons may append more.
constexpr char kMessageSignaturePrefix[] = "(isa(s)xiixix";

QString devicePath(const QString &id)
{
    return kDevicesPrefix + id;
}

// The device a path below a device's own path belongs to; empty for any other path.
QString deviceOf(const QString &path)
{
    if (!path.startsWith(kDevicesPrefix))
        return {};
    const QString rest = path.mid(kDevicesPrefix.size());
    return rest.section(QLatin1Char('/'), 0, 0);
}

// One address of a new conversation: the struct (s) the daemon takes in a variant.
struct ConversationAddress
{
    QString address;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ConversationAddress &address)
{
    argument.beginStructure();
    argument << address.address;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ConversationAddress &address)
{
    argument.beginStructure();
    argument >> address.address;
    argument.endStructure();
    return argument;
}

// A variant's content as a D-Bus argument (a struct arrives that way).
std::optional<PhoneMessage> messageIn(const QVariant &variant)
{
    QVariant inner = variant;
    if (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    if (inner.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    return KdeConnectPhoneLink::parseMessage(inner.value<QDBusArgument>());
}

QList<PhoneMessage> messagesIn(const QVariant &array)
{
    QList<PhoneMessage> messages;
    if (array.metaType() != QMetaType::fromType<QDBusArgument>())
        return messages;
    const QDBusArgument argument = array.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("av"))
        return messages;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant element;
        argument >> element;
        if (std::optional<PhoneMessage> message = messageIn(element.variant()))
            messages.append(std::move(*message));
    }
    argument.endArray();
    return messages;
}

// Calls `then` with the reply once it comes (on the main thread).
void whenAnswered(QDBusConnection &bus, const QDBusMessage &call, QObject *context,
    std::function<void(const QDBusMessage &reply)> then)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [watcher, then = std::move(then)](QDBusPendingCallWatcher *) {
            watcher->deleteLater();
            then(watcher->reply());
        });
}

} // namespace
} // namespace brevane

Q_DECLARE_METATYPE(brevane::ConversationAddress)

namespace brevane {

KdeConnectConversationListener::KdeConnectConversationListener(KdeConnectPhoneLink &link)
    : m_link(link)
{ }

void KdeConnectConversationListener::onConversationSignal(const QDBusMessage &message)
{
    const QString id = deviceOf(message.path());
    if (id.isEmpty() || message.arguments().isEmpty())
        return;
    if (std::optional<PhoneMessage> text = messageIn(message.arguments().constFirst()))
        m_link.enqueueText(id, *text);
}

KdeConnectPhoneLink::KdeConnectPhoneLink(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_watcher(QString::fromLatin1(kService), m_bus, QDBusServiceWatcher::WatchForOwnerChange)
    , m_listener(std::make_unique<KdeConnectConversationListener>(*this))
{
    qDBusRegisterMetaType<ConversationAddress>();
    m_listenerThread.setObjectName(QStringLiteral("com.brevane.phonelink"));
    // Its thread starts with the first phone followed: a desktop without a paired phone keeps none.
    m_listener->moveToThread(&m_listenerThread);
}

KdeConnectPhoneLink::~KdeConnectPhoneLink()
{
    const QSet<QString> subscribed = m_subscribed;
    for (const QString &id : subscribed)
        unsubscribe(id);
    // A signal already queued to the listener runs before the thread ends; its texts then wait
    // for a delivery that the link's destruction cancels.
    m_listenerThread.quit();
    m_listenerThread.wait();
    if (m_bus.name() == QLatin1String(kOwnConnection))
        QDBusConnection::disconnectFromBus(m_bus.name());
}

void KdeConnectPhoneLink::enqueueText(const QString &deviceID, const PhoneMessage &message)
{
    QMutexLocker lock(&m_textsMutex);
    m_texts.append({deviceID, message});
    if (std::exchange(m_textsQueued, true))
        return;
    QMetaObject::invokeMethod(this, &KdeConnectPhoneLink::deliverTexts, Qt::QueuedConnection);
}

void KdeConnectPhoneLink::deliverTexts()
{
    // A batch from the phone (a flood of a hundred thousand texts arrives as one) is handed on a slice
    // at a time: between slices the main thread's loop runs, so timers, bus calls and a person's input
    // wait for one slice, never for the batch.
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        std::pair<QString, PhoneMessage> next;
        {
            QMutexLocker lock(&m_textsMutex);
            if (m_texts.isEmpty()) {
                // What a flood's backlog took is given back, not kept for the next one.
                m_texts.squeeze();
                m_textsQueued = false;
                return;
            }
            if (slice.elapsed() >= kSliceMs) {
                QMetaObject::invokeMethod(this, &KdeConnectPhoneLink::deliverTexts, Qt::QueuedConnection);
                return;
            }
            next = m_texts.takeFirst();
        }
        const auto &[deviceID, text] = next;
        // A phone that went meanwhile takes its texts with it.
        if (!m_subscribed.contains(deviceID))
            continue;
        if (m_handlers.message)
            m_handlers.message(deviceID, text);
        // The daemon shows a conversation's text once it holds the conversation.
        if (!m_loads.isEmpty())
            finishLoads(deviceID, text.threadID, true);
    }
}

qsizetype KdeConnectPhoneLink::waitingTextsForTesting()
{
    QMutexLocker lock(&m_textsMutex);
    return m_texts.size();
}

void KdeConnectPhoneLink::finishLoads(const QString &deviceID, std::optional<qint64> threadID, bool held)
{
    QList<Loaded> done;
    m_loads.removeIf([&](const Load &load) {
        if (load.deviceID != deviceID || (threadID && load.threadID != *threadID))
            return false;
        done.append(load.loaded);
        return true;
    });
    for (const Loaded &loaded : std::as_const(done))
        loaded(held);
}

void KdeConnectPhoneLink::loadConversation(const QString &deviceID, qint64 threadID, Loaded loaded)
{
    const auto device = m_devices.constFind(deviceID);
    if (!m_present || device == m_devices.constEnd() || !device->usable || !device->info.texts) {
        loaded(false);
        return;
    }
    // Only a person's replies wait here; one who sends far more before the phone answers loses
    // the oldest wait (its reply then goes by its address, or fails with its text kept).
    constexpr qsizetype kWaiting = 64;
    if (m_loads.size() >= kWaiting) {
        const Load oldest = m_loads.takeFirst();
        oldest.loaded(false);
    }
    const quint64 serial = ++m_loadSerial;
    m_loads.append({serial, deviceID, threadID, std::move(loaded)});
    QDBusMessage call = methodCall(device->smsPath.isEmpty() ? devicePath(deviceID) : device->smsPath,
        kConversationsInterface, QStringLiteral("requestConversation"));
    // The newest text alone: the daemon asks the phone for the conversation when it holds none of it.
    call << QVariant::fromValue(qlonglong(threadID)) << 0 << 1;
    whenAnswered(m_bus, call, this, [this, serial](const QDBusMessage &reply) {
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
        qCWarning(lcMessages, "Brevane phone link: the conversation could not be asked for (%s)",
            qUtf8Printable(LogEscape::bounded(reply.errorName())));
        const auto load = std::find_if(m_loads.begin(), m_loads.end(),
            [serial](const Load &waiting) { return waiting.serial == serial; });
        if (load == m_loads.end())
            return;
        const Loaded loaded = load->loaded;
        m_loads.erase(load);
        loaded(false);
    });
}

void KdeConnectPhoneLink::setHandlers(Handlers handlers)
{
    m_handlers = std::move(handlers);
}

QDBusMessage KdeConnectPhoneLink::methodCall(
    const QString &path, const QString &interface, const QString &method) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), path, interface, method);
    // Starting the daemon is the desktop's decision, not a side effect of a look.
    call.setAutoStartService(false);
    return call;
}

void KdeConnectPhoneLink::start()
{
    if (std::exchange(m_started, true))
        return;
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) {
            if (newOwner.isEmpty()) {
                daemonGone();
                return;
            }
            setPresent(true);
            refresh();
        });
    const QString service = QString::fromLatin1(kService);
    const QString daemon = QString::fromLatin1(kDaemonPath);
    for (const char *name :
        {"deviceAdded", "deviceRemoved", "deviceVisibilityChanged", "deviceListChanged"}) {
        m_bus.connect(service, daemon, kDaemonInterface, QString::fromLatin1(name), this,
            SLOT(onTopologySignal(QDBusMessage)));
    }
    // Each notification is an object of its own, which says `ready` when an update filled it anew:
    // heard from any path, taken only from a phone that is followed.
    m_bus.connect(service, QString(), kNotificationInterface, QStringLiteral("ready"), this,
        SLOT(onNotificationReady(QDBusMessage)));
    refresh();
}

void KdeConnectPhoneLink::setPresent(bool present)
{
    if (m_present == present)
        return;
    m_present = present;
    // A daemon that keeps coming and going (or a peer that keeps taking its name) must not fill the
    // log: the first changes are told, then that there are more.
    constexpr int kToldChanges = 16;
    if (m_presenceChangesTold < kToldChanges)
        qCInfo(lcMessages, "Brevane phone link: KDE Connect %s", present ? "is running" : "is not running");
    else if (m_presenceChangesTold == kToldChanges)
        qCInfo(lcMessages,
            "Brevane phone link: KDE Connect keeps starting and ending; further changes are not logged");
    if (m_presenceChangesTold <= kToldChanges)
        ++m_presenceChangesTold;
}

void KdeConnectPhoneLink::daemonGone()
{
    // Whatever was on its way from the old daemon no longer counts.
    ++m_generation;
    m_refreshing = false;
    m_refreshAgain = false;
    const QSet<QString> subscribed = m_subscribed;
    for (const QString &id : subscribed)
        unsubscribe(id);
    m_devices.clear();
    m_order.clear();
    setPresent(false);
    notifyChanged();
}

void KdeConnectPhoneLink::notifyChanged()
{
    const QList<PhoneDevice> now = devices();
    // Only what a reader can see counts as a change; the first report always does.
    if (m_settled && m_notifiedPresent == m_present && m_notifiedDevices == now)
        return;
    m_settled = true;
    m_notifiedPresent = m_present;
    m_notifiedDevices = now;
    if (m_handlers.changed)
        m_handlers.changed();
}

QList<PhoneDevice> KdeConnectPhoneLink::devices() const
{
    QList<PhoneDevice> usable;
    for (const QString &id : m_order) {
        const auto device = m_devices.constFind(id);
        if (device != m_devices.constEnd() && device->usable)
            usable.append(device->info);
    }
    return usable;
}

void KdeConnectPhoneLink::onTopologySignal(const QDBusMessage &)
{
    refresh();
}

void KdeConnectPhoneLink::refresh()
{
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    m_refreshAgain = false;
    const quint64 generation = ++m_generation;
    QDBusMessage call =
        methodCall(QString::fromLatin1(kDaemonPath), kDaemonInterface, QStringLiteral("devices"));
    call << false << true; // every paired device, reachable or not
    whenAnswered(m_bus, call, this, [this, generation](const QDBusMessage &reply) {
        // The answer of a daemon that has ended since (its going may be heard before its last answer)
        // says nothing of the one running now, if any.
        if (generation != m_generation)
            return;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            setPresent(false);
            refreshDone(generation, {}, {});
            return;
        }
        setPresent(true);
        QStringList ids = reply.arguments().constFirst().toStringList();
        // A phone names itself: one whose id no phone uses (kept as a key of every memory of its
        // texts and written in the log) is not followed.
        constexpr qsizetype kLongestID = 128;
        ids.removeIf([this](const QString &id) {
            if (id.size() <= kLongestID)
                return false;
            if (!std::exchange(m_toldLongID, true))
                qCWarning(lcMessages, "Brevane phone link: a device with a %lld-character id is not followed",
                    static_cast<long long>(id.size()));
            return true;
        });
        if (ids.isEmpty()) {
            refreshDone(generation, {}, {});
            return;
        }
        // Two answers per device: its properties and its loaded plugins.
        auto found = std::make_shared<QMap<QString, Device>>();
        auto order = std::make_shared<QStringList>(ids);
        auto waiting = std::make_shared<int>(int(ids.size()) * 2);
        auto finishOne = [this, generation, found, order, waiting] {
            if (--*waiting > 0)
                return;
            refreshDone(generation, *found, *order);
        };
        for (const QString &id : ids) {
            (*found)[id].info.id = id;
            QDBusMessage properties =
                methodCall(devicePath(id), kPropertiesInterface, QStringLiteral("GetAll"));
            properties << kPhoneDeviceInterface;
            whenAnswered(m_bus, properties, this, [found, id, finishOne](const QDBusMessage &answer) {
                Device &device = (*found)[id];
                if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
                    const QVariantMap values = qdbus_cast<QVariantMap>(answer.arguments().constFirst());
                    device.info.name = values.value(QStringLiteral("name")).toString();
                    device.usable = values.value(QStringLiteral("isReachable")).toBool()
                        && values.value(QStringLiteral("isTrusted")).toBool();
                }
                finishOne();
            });
            whenAnswered(m_bus,
                methodCall(devicePath(id), kPhoneDeviceInterface, QStringLiteral("loadedPlugins")), this,
                [found, id, finishOne](const QDBusMessage &answer) {
                    Device &device = (*found)[id];
                    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
                        const QStringList plugins = answer.arguments().constFirst().toStringList();
                        device.info.texts = plugins.contains(kSmsPlugin);
                        device.info.notifications = plugins.contains(kNotificationsPlugin);
                    }
                    finishOne();
                });
        }
    });
}

void KdeConnectPhoneLink::refreshDone(quint64 generation, QMap<QString, Device> found, QStringList order)
{
    if (generation != m_generation)
        return;
    m_refreshing = false;
    // Gone devices lose their subscriptions; a device that stays keeps what it learnt.
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        if (!found.contains(it.key()))
            unsubscribe(it.key());
    }
    QStringList newlyTexting;
    for (auto it = found.begin(); it != found.end(); ++it) {
        const auto old = m_devices.constFind(it.key());
        const bool wasTexting = old != m_devices.constEnd() && old->usable && old->info.texts;
        if (old != m_devices.constEnd())
            it->smsPath = old->smsPath;
        if (it->usable)
            subscribe(it.key());
        else
            unsubscribe(it.key());
        if (it->usable && it->info.texts && !wasTexting)
            newlyTexting.append(it.key());
    }
    m_order = std::move(order);
    m_devices = std::move(found);
    notifyChanged();
    for (const QString &id : std::as_const(newlyTexting))
        askBaseline(id, false);
    if (std::exchange(m_refreshAgain, false))
        refresh();
}

void KdeConnectPhoneLink::subscribe(const QString &id)
{
    if (m_subscribed.contains(id))
        return;
    m_subscribed.insert(id);
    if (!m_listenerThread.isRunning())
        m_listenerThread.start();
    const QString service = QString::fromLatin1(kService);
    const QString path = devicePath(id);
    for (const char *name : {"reachableChanged", "trustedChanged", "pluginsChanged"})
        m_bus.connect(service, path, kPhoneDeviceInterface, QString::fromLatin1(name), this,
            SLOT(onTopologySignal(QDBusMessage)));
    // The conversations interface moved from the device's path to its "/sms" child: follow both.
    for (const QString &smsPath : {path, path + QStringLiteral("/sms")}) {
        for (const char *name : {"conversationCreated", "conversationUpdated"})
            m_bus.connect(service, smsPath, kConversationsInterface, QString::fromLatin1(name),
                m_listener.get(), SLOT(onConversationSignal(QDBusMessage)));
    }
    for (const char *name : {"notificationPosted", "notificationUpdated"})
        m_bus.connect(service, path + QStringLiteral("/notifications"), kNotificationsInterface,
            QString::fromLatin1(name), this, SLOT(onNotificationSignal(QDBusMessage)));
    for (const char *name : {"notificationRemoved", "allNotificationsRemoved"})
        m_bus.connect(service, path + QStringLiteral("/notifications"), kNotificationsInterface,
            QString::fromLatin1(name), this, SLOT(onNotificationRemoved(QDBusMessage)));
}

void KdeConnectPhoneLink::unsubscribe(const QString &id)
{
    if (!m_subscribed.remove(id))
        return;
    const QString service = QString::fromLatin1(kService);
    const QString path = devicePath(id);
    for (const char *name : {"reachableChanged", "trustedChanged", "pluginsChanged"})
        m_bus.disconnect(service, path, kPhoneDeviceInterface, QString::fromLatin1(name), this,
            SLOT(onTopologySignal(QDBusMessage)));
    for (const QString &smsPath : {path, path + QStringLiteral("/sms")}) {
        for (const char *name : {"conversationCreated", "conversationUpdated"})
            m_bus.disconnect(service, smsPath, kConversationsInterface, QString::fromLatin1(name),
                m_listener.get(), SLOT(onConversationSignal(QDBusMessage)));
    }
    for (const char *name : {"notificationPosted", "notificationUpdated"})
        m_bus.disconnect(service, path + QStringLiteral("/notifications"), kNotificationsInterface,
            QString::fromLatin1(name), this, SLOT(onNotificationSignal(QDBusMessage)));
    for (const char *name : {"notificationRemoved", "allNotificationsRemoved"})
        m_bus.disconnect(service, path + QStringLiteral("/notifications"), kNotificationsInterface,
            QString::fromLatin1(name), this, SLOT(onNotificationRemoved(QDBusMessage)));
    finishLoads(id, std::nullopt, false);
}

void KdeConnectPhoneLink::askBaseline(const QString &id, bool childPath)
{
    const QString path = childPath ? devicePath(id) + QStringLiteral("/sms") : devicePath(id);
    whenAnswered(m_bus, methodCall(path, kConversationsInterface, QStringLiteral("activeConversations")),
        this, [this, id, childPath, path](const QDBusMessage &reply) {
            const auto device = m_devices.find(id);
            if (device == m_devices.end())
                return;
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                if (!childPath) {
                    askBaseline(id, true);
                    return;
                }
                qCWarning(lcMessages, "Brevane phone link: %s has no conversations to read (%s)",
                    qUtf8Printable(LogEscape::bounded(id)),
                    qUtf8Printable(LogEscape::bounded(reply.errorMessage(), 200)));
                if (m_handlers.connected)
                    m_handlers.connected(id, {});
                return;
            }
            device->smsPath = path;
            const QList<PhoneMessage> held = messagesIn(reply.arguments().constFirst());
            qCInfo(lcMessages, "Brevane phone link: %s connected with %lld conversation(s)",
                qUtf8Printable(LogEscape::bounded(id)), static_cast<long long>(held.size()));
            if (m_handlers.connected)
                m_handlers.connected(id, held);
        });
}

namespace {

// The daemon numbers its notifications; anything that is not a path element is not one of them.
bool isPublicID(const QString &id)
{
    static const QRegularExpression pathElement(QStringLiteral("^[A-Za-z0-9_]+$"));
    return pathElement.match(id).hasMatch();
}

} // namespace

void KdeConnectPhoneLink::onNotificationSignal(const QDBusMessage &message)
{
    const QString id = deviceOf(message.path());
    if (id.isEmpty() || message.arguments().isEmpty())
        return;
    readNotification(id, message.arguments().constFirst().toString());
}

void KdeConnectPhoneLink::onNotificationReady(const QDBusMessage &message)
{
    const QString id = deviceOf(message.path());
    const QString prefix = devicePath(id) + QStringLiteral("/notifications/");
    if (id.isEmpty() || !m_subscribed.contains(id) || !message.path().startsWith(prefix))
        return;
    readNotification(id, message.path().mid(prefix.size()));
}

void KdeConnectPhoneLink::onNotificationRemoved(const QDBusMessage &message)
{
    const QString id = deviceOf(message.path());
    if (id.isEmpty() || !m_handlers.notificationRemoved)
        return;
    if (message.member() == QLatin1String("allNotificationsRemoved")) {
        m_handlers.notificationRemoved(id, QString());
        return;
    }
    const QString publicID = message.arguments().value(0).toString();
    if (isPublicID(publicID))
        m_handlers.notificationRemoved(id, publicID);
}

void KdeConnectPhoneLink::readNotification(const QString &id, const QString &publicID)
{
    if (!m_handlers.notification || !isPublicID(publicID))
        return;
    QDBusMessage properties = methodCall(devicePath(id) + QStringLiteral("/notifications/") + publicID,
        kPropertiesInterface, QStringLiteral("GetAll"));
    properties << kNotificationInterface;
    whenAnswered(m_bus, properties, this, [this, id, publicID](const QDBusMessage &answer) {
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()
            || !m_handlers.notification || !m_subscribed.contains(id))
            return;
        const QVariantMap values = qdbus_cast<QVariantMap>(answer.arguments().constFirst());
        PhoneNotification notification {
            .deviceID = id,
            .id = publicID,
            .appName = values.value(QStringLiteral("appName")).toString(),
            .title = values.value(QStringLiteral("title")).toString(),
            .text = values.value(QStringLiteral("text")).toString(),
            .silent = values.value(QStringLiteral("silent")).toBool(),
        };
        // Some apps give only a ticker ("Mia Stone: on my way").
        if (notification.title.isEmpty() && notification.text.isEmpty())
            notification.text = values.value(QStringLiteral("ticker")).toString();
        m_handlers.notification(notification);
    });
}

void KdeConnectPhoneLink::send(
    const QString &deviceID, const QString &method, const QVariantList &arguments, SendDone done)
{
    const auto device = m_devices.constFind(deviceID);
    if (!m_present || device == m_devices.constEnd() || !device->usable || !device->info.texts) {
        if (done)
            done(PhoneSendError {.kind = PhoneSendError::Kind::noPhone, .detail = {}});
        return;
    }
    QDBusMessage call = methodCall(
        device->smsPath.isEmpty() ? devicePath(deviceID) : device->smsPath, kConversationsInterface, method);
    call.setArguments(arguments);
    whenAnswered(m_bus, call, this, [done = std::move(done)](const QDBusMessage &reply) {
        if (!done)
            return;
        if (reply.type() == QDBusMessage::ReplyMessage)
            done(std::nullopt);
        else
            done(PhoneSendError {.kind = PhoneSendError::Kind::refused, .detail = reply.errorMessage()});
    });
}

void KdeConnectPhoneLink::replyToConversation(
    const QString &deviceID, qint64 threadID, const QString &text, SendDone done)
{
    send(deviceID, QStringLiteral("replyToConversation"),
        {QVariant::fromValue(qlonglong(threadID)), text, QVariantList {}}, std::move(done));
}

void KdeConnectPhoneLink::sendWithoutConversation(
    const QString &deviceID, const QString &address, const QString &text, SendDone done)
{
    const QVariantList addresses {QVariant::fromValue(ConversationAddress {address})};
    send(deviceID, QStringLiteral("sendWithoutConversation"), {addresses, text, QVariantList {}},
        std::move(done));
}

std::optional<PhoneMessage> KdeConnectPhoneLink::parseMessage(const QDBusArgument &argument)
{
    if (!argument.currentSignature().startsWith(QLatin1String(kMessageSignaturePrefix)))
        return std::nullopt;
    PhoneMessage message;
    int event = 0;
    qlonglong date = 0;
    int type = 0;
    int read = 0;
    qlonglong threadID = 0;
    int uID = 0;
    qlonglong subID = 0;
    argument.beginStructure();
    argument >> event >> message.body;
    argument.beginArray();
    while (!argument.atEnd()) {
        ConversationAddress address;
        argument >> address;
        message.addresses.append(address.address);
    }
    argument.endArray();
    argument >> date >> type >> read >> threadID >> uID >> subID;
    // The attachments (and whatever a later daemon appends) are not read.
    argument.endStructure();
    message.event = event;
    message.date = date;
    message.type = type;
    message.read = read != 0;
    message.threadID = threadID;
    message.uID = uID;
    message.subID = subID;
    return message;
}

std::unique_ptr<PhoneLink> makeKdeConnectPhoneLink()
{
    // A connection of its own: the daemon relays whatever a paired phone sends, as fast as it sends
    // it. A flood then queues on this connection, not in front of the calls to the application's own
    // services, and a flood the bus stops passing on (a full queue) stops only the phone link.
    return std::make_unique<KdeConnectPhoneLink>(QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QString::fromLatin1(KdeConnectPhoneLink::kOwnConnection)));
}

} // namespace brevane

#include "tests/fakes/kdeconnect_standin.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>
#include <utility>

namespace brevane {
namespace {

const QString kService = QStringLiteral("org.kde.kdeconnect");
const QString kDaemonPath = QStringLiteral("/modules/kdeconnect");
const QString kDaemon = QStringLiteral("org.kde.kdeconnect.daemon");
const QString kDevice = QStringLiteral("org.kde.kdeconnect.device");
const QString kConversations = QStringLiteral("org.kde.kdeconnect.device.conversations");
const QString kNotifications = QStringLiteral("org.kde.kdeconnect.device.notifications");
const QString kNotification = QStringLiteral("org.kde.kdeconnect.device.notifications.notification");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The daemon's wire types, written out field by field as its source declares them.
struct WireAddress
{
    QString address;
};

struct WireAttachment
{
    qint64 partID = 0;
    QString mimeType;
    QString base64Thumbnail;
    QString uniqueIdentifier;
};

struct WireMessage
{
    KdeConnectStandIn::Text text;
};

// Marshals as "(s)", the signature handleMessage() demands of the addresses in
// sendWithoutConversation.
QDBusArgument &operator<<(QDBusArgument &argument, const WireAddress &address)
{
    argument.beginStructure();
    argument << address.address;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, WireAddress &address)
{
    argument.beginStructure();
    argument >> address.address;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const WireAttachment &attachment)
{
    argument.beginStructure();
    argument << attachment.partID << attachment.mimeType << attachment.base64Thumbnail
             << attachment.uniqueIdentifier;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, WireAttachment &attachment)
{
    argument.beginStructure();
    argument >> attachment.partID >> attachment.mimeType >> attachment.base64Thumbnail
        >> attachment.uniqueIdentifier;
    argument.endStructure();
    return argument;
}

// The order and types here make up the signature the constructor compares with kMessageSignature.
// `read` travels as an integer 0 or 1, and the attachment list is empty but still sent, since the
// structure has a fixed shape.
QDBusArgument &operator<<(QDBusArgument &argument, const WireMessage &message)
{
    const KdeConnectStandIn::Text &text = message.text;
    QList<WireAddress> addresses;
    for (const QString &address : text.addresses)
        addresses.append({address});
    argument.beginStructure();
    argument << text.event << text.body << addresses << text.date << text.type << int(text.read ? 1 : 0)
             << text.threadID << text.uID << text.subID << QList<WireAttachment> {};
    argument.endStructure();
    return argument;
}

// Type registration needs both operators, so this one exists without reading anything.
const QDBusArgument &operator>>(const QDBusArgument &argument, WireMessage &)
{
    return argument; // the stand-in only sends messages
}

// Wrapped in its own type so that QtDBus finds the marshalling operator; signals put the result
// into a QDBusVariant once more.
QVariant wire(const KdeConnectStandIn::Text &text)
{
    return QVariant::fromValue(WireMessage {text});
}

} // namespace
} // namespace brevane

Q_DECLARE_METATYPE(brevane::WireAddress)
Q_DECLARE_METATYPE(brevane::WireAttachment)
Q_DECLARE_METATYPE(brevane::WireMessage)

namespace brevane {

KdeConnectStandIn::KdeConnectStandIn(QDBusConnection connection, bool smsOnChildPath)
    : m_connection(std::move(connection))
    , m_smsOnChild(smsOnChildPath)
{
    // QtDBus can only marshal registered types, and the element types are needed to work out the
    // message's signature.
    qDBusRegisterMetaType<WireAddress>();
    qDBusRegisterMetaType<QList<WireAddress>>();
    qDBusRegisterMetaType<WireAttachment>();
    qDBusRegisterMetaType<QList<WireAttachment>>();
    qDBusRegisterMetaType<WireMessage>();
    // Catches a changed field in debug builds, before a client fails to read the texts.
    Q_ASSERT(
        QDBusMetaType::typeToSignature(QMetaType::fromType<WireMessage>()) == QByteArray(kMessageSignature));
}

KdeConnectStandIn::~KdeConnectStandIn()
{
    stop();
}

bool KdeConnectStandIn::start()
{
    // The object comes before the name, so a client that sees the service appear can call it at
    // once. If the name cannot be had, the result is false but m_registered stays set, and stop()
    // still removes the object.
    if (!m_connection.registerVirtualObject(kDaemonPath, this, QDBusConnection::SubPath))
        return false;
    m_registered = true;
    return m_connection.registerService(kService);
}

void KdeConnectStandIn::stop()
{
    // A daemon that ends forgets what it held.
    forgetConversations();
    if (!m_registered)
        return;
    m_registered = false;
    // The name goes first, so no client is led to an object that has vanished.
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kDaemonPath, QDBusConnection::UnregisterTree);
}

void KdeConnectStandIn::answerDeviceLists()
{
    // Later calls are answered at once again. The held ones get the list as it stood when they
    // arrived, whatever has changed since.
    m_holdingDeviceLists = false;
    for (const auto &[call, ids] : std::exchange(m_heldDeviceLists, {}))
        m_connection.send(call.createReply(QVariantList {ids}));
}

QString KdeConnectStandIn::devicePath() const
{
    return kDaemonPath + QStringLiteral("/devices/") + m_deviceID;
}

QString KdeConnectStandIn::smsPath() const
{
    // Depending on the constructor's flag, the conversations interface sits on a child object or
    // on the device itself.
    return m_smsOnChild ? devicePath() + QStringLiteral("/sms") : devicePath();
}

QVariantMap KdeConnectStandIn::deviceProperties() const
{
    return {
        {QStringLiteral("name"), QStringLiteral("Pixel 7")},
        {QStringLiteral("type"), QStringLiteral("smartphone")},
        {QStringLiteral("isReachable"), m_reachable},
        {QStringLiteral("isTrusted"), m_paired},
        {QStringLiteral("supportedPlugins"),
            QStringList {QStringLiteral("kdeconnect_sms"), QStringLiteral("kdeconnect_notifications")}},
    };
}

void KdeConnectStandIn::signal(
    const QString &path, const QString &interface, const QString &name, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    m_connection.send(message);
}

void KdeConnectStandIn::hold(const QList<Text> &newest)
{
    for (const Text &text : newest) {
        QList<Text> &thread = m_phone[text.threadID];
        // Keeps each thread sorted by date, so constLast() is the newest text even when texts are
        // added out of order: 20 added to 10 and 30 gives 10, 20, 30. Equal dates keep the order
        // in which they were added.
        thread.insert(std::upper_bound(thread.begin(), thread.end(), text,
                          [](const Text &a, const Text &b) { return a.date < b.date; }),
            text);
        // Marked only after a text went in, which lets replyToConversation read the thread's last
        // text unchecked.
        m_cached.insert(text.threadID);
    }
}

void KdeConnectStandIn::setReachable(bool reachable)
{
    // The phone's plugins end with its link: the conversations the daemon held go with them.
    if (!reachable)
        forgetConversations();
    // Set before the signals go out, since a client may answer them by asking for the current
    // state.
    m_reachable = reachable;
    signal(devicePath(), kDevice, QStringLiteral("reachableChanged"), {reachable});
    signal(kDaemonPath, kDaemon, QStringLiteral("deviceVisibilityChanged"), {m_deviceID, reachable});
}

void KdeConnectStandIn::setPaired(bool paired)
{
    if (!paired)
        forgetConversations();
    // While this is false, calls to the device and its conversations get an unknown object error.
    m_paired = paired;
    signal(devicePath(), kDevice, QStringLiteral("trustedChanged"), {paired});
    signal(kDaemonPath, kDaemon, QStringLiteral("deviceListChanged"), {});
}

void KdeConnectStandIn::emitText(const Text &text, bool created)
{
    // Stored first, so a client that reacts to the signal finds the text. `created` chooses only
    // the signal's name; it is not checked against the threads already known.
    hold({text});
    signal(smsPath(), kConversations,
        created ? QStringLiteral("conversationCreated") : QStringLiteral("conversationUpdated"),
        {QVariant::fromValue(QDBusVariant(wire(text)))});
}

void KdeConnectStandIn::postNotification(const QString &publicID, const QVariantMap &properties)
{
    // Has to be asked before the insert, after which this ID is always known. A new ID is
    // announced by the list object, a repeated one by the notification's own object.
    const bool update = m_notifications.contains(publicID);
    m_notifications.insert(publicID, properties);
    if (update)
        signal(devicePath() + QStringLiteral("/notifications/") + publicID, kNotification,
            QStringLiteral("ready"), {});
    else
        signal(devicePath() + QStringLiteral("/notifications"), kNotifications,
            QStringLiteral("notificationPosted"), {publicID});
    postOnDesktop(publicID, properties);
}

void KdeConnectStandIn::removeNotification(const QString &publicID)
{
    if (!m_notifications.remove(publicID))
        return;
    // With the number forgotten, the same ID posted again opens a new desktop copy instead of
    // replacing one.
    m_desktopIDs.remove(publicID);
    signal(devicePath() + QStringLiteral("/notifications"), kNotifications,
        QStringLiteral("notificationRemoved"), {publicID});
}

void KdeConnectStandIn::postOnDesktop(const QString &publicID, const QVariantMap &properties)
{
    if (properties.value(QStringLiteral("silent")).toBool())
        return;
    const QString appName = properties.value(QStringLiteral("appName")).toString();
    const QString title = properties.value(QStringLiteral("title")).toString().toHtmlEscaped();
    const QString text = properties.value(QStringLiteral("text")).toString().toHtmlEscaped();
    const QString ticker = properties.value(QStringLiteral("ticker")).toString().toHtmlEscaped();
    // As the daemon words it.
    QString body;
    // Title "Build" and text "done" give "Build: done"; a title equal to the app's name gives the
    // ticker. That comparison takes the raw title, since the escaped one would differ for a name
    // such as "A & B".
    if (title.isEmpty() && ticker.isEmpty())
        body = QString();
    else if (appName == properties.value(QStringLiteral("title")).toString())
        body = ticker;
    else if (title.isEmpty())
        body = text;
    else
        body = title + QStringLiteral(": ") + text;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // Keeps a notification server from being launched just for this call.
    call.setAutoStartService(false);
    // The second argument is the copy to replace, 0 for a new one; the closing -1 leaves the
    // display time to the server.
    call << QStringLiteral("KDE Connect") << m_desktopIDs.value(publicID, 0u) << QStringLiteral("kdeconnect")
         << appName << body << QStringList {}
         << QVariantMap {{QStringLiteral("desktop-entry"), QStringLiteral("org.kde.kdeconnect.daemon")},
                {QStringLiteral("x-kde-appname"), QStringLiteral("kdeconnect")}}
         << -1;
    // A notification server (when one runs) names the copy, which the next update replaces.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, publicID](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            const QDBusPendingReply<uint> reply = *done;
            // The answer arrives later; a notification removed in the meantime must not get its
            // number back.
            if (!reply.isError() && m_notifications.contains(publicID))
                m_desktopIDs.insert(publicID, reply.value());
        });
}

QString KdeConnectStandIn::introspect(const QString &) const
{
    return {};
}

bool KdeConnectStandIn::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Returning false hands the message back to QtDBus; true means it was dealt with here.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString path = message.path();
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList args = message.arguments();
    // For a received message service() is the caller's bus name, so calls are counted per caller,
    // refused ones included.
    ++m_calls[message.service()][member];
    auto answer = [&](const QVariantList &values) {
        connection.send(message.createReply(values));
        return true;
    };
    auto refuse = [&] {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod,
            QStringLiteral("No such method '%1' in interface '%2' at object path '%3' (signature '%4')")
                .arg(member, interface, path, message.signature())));
        return true;
    };
    const bool deviceVisible = m_paired;

    if (path == kDaemonPath && interface == kDaemon) {
        if (member == QLatin1String("devices") && message.signature() == QLatin1String("bb")) {
            const bool onlyReachable = args.value(0).toBool();
            const bool onlyPaired = args.value(1).toBool();
            // Each flag narrows the list only when set: a paired but unreachable device is listed
            // for (false, true) and missing for (true, true).
            const bool listed = (!onlyReachable || m_reachable) && (!onlyPaired || m_paired);
            const QStringList ids = listed ? QStringList {m_deviceID} : QStringList {};
            if (m_holdingDeviceLists) {
                // Tells QtDBus that the reply follows later, from answerDeviceLists(); the IDs are
                // fixed now.
                message.setDelayedReply(true);
                m_heldDeviceLists.append({message, ids});
                return true;
            }
            return answer({ids});
        }
        return refuse();
    }
    // Calls this block does not know fall through instead of being refused, because the
    // conversations may live on the same path.
    if (path == devicePath() && deviceVisible) {
        if (interface == kProperties && member == QLatin1String("GetAll")
            && args.value(0).toString() == kDevice)
            return answer({deviceProperties()});
        if (interface == kDevice && member == QLatin1String("loadedPlugins") && m_reachable)
            return answer({deviceProperties().value(QStringLiteral("supportedPlugins"))});
        if (interface == kDevice && member == QLatin1String("hasPlugin")
            && message.signature() == QLatin1String("s"))
            return answer({deviceProperties()
                               .value(QStringLiteral("supportedPlugins"))
                               .toStringList()
                               .contains(args.value(0).toString())});
    }
    if (path == smsPath() && deviceVisible && m_reachable && interface == kConversations) {
        if (member == QLatin1String("activeConversations") && message.signature().isEmpty()) {
            QVariantList texts;
            for (auto thread = m_phone.cbegin(); thread != m_phone.cend(); ++thread) {
                // Only the newest text stands for each thread, and a thread the daemon does not
                // hold is left out.
                if (m_cached.contains(thread.key()) && !thread->isEmpty())
                    texts.append(wire(thread->constLast()));
            }
            // One argument, the array (a list given as the arguments would be one argument per text).
            return answer({QVariant::fromValue(texts)});
        }
        if (member == QLatin1String("replyToConversation") && message.signature() == QLatin1String("xsav")) {
            const qint64 thread = args.value(0).toLongLong();
            // "Got a conversationID for a conversation with no messages!": taken, and sent nowhere.
            if (!m_cached.contains(thread)) {
                ++m_droppedReplies;
                return answer({});
            }
            // The addresses are those of the thread's newest text, as the call names only the
            // thread.
            m_replies.append({thread, m_phone.value(thread).constLast().addresses, args.value(1).toString(),
                message.signature()});
            return answer({});
        }
        if (member == QLatin1String("sendWithoutConversation")
            && message.signature() == QLatin1String("avsav")) {
            // -1 marks a reply that was sent without naming a thread.
            Reply reply {.threadID = -1,
                .addresses = {},
                .text = args.value(1).toString(),
                .signature = message.signature()};
            // QtDBus leaves an array of variants undecoded, so it is walked by hand. One element
            // that is not "(s)" refuses the whole call, and nothing is recorded.
            const QDBusArgument addresses = args.value(0).value<QDBusArgument>();
            addresses.beginArray();
            while (!addresses.atEnd()) {
                QDBusVariant element;
                addresses >> element;
                const QDBusArgument address = element.variant().value<QDBusArgument>();
                if (address.currentSignature() != QLatin1String("(s)"))
                    return refuse();
                WireAddress one;
                address >> one;
                reply.addresses.append(one.address);
            }
            addresses.endArray();
            m_replies.append(reply);
            return answer({});
        }
        // Only acknowledged: no signal follows.
        if (member == QLatin1String("requestAllConversationThreads") && message.signature().isEmpty())
            return answer({});
        if (member == QLatin1String("requestConversation") && message.signature() == QLatin1String("xii")) {
            const qint64 thread = args.value(0).toLongLong();
            m_requested.append(thread);
            // The reply goes out before any signal, so a client sees its call finished first.
            answer({});
            // The daemon answers at once and asks the phone for what it does not hold; a thread the
            // phone does not have never loads.
            const auto held = m_phone.constFind(thread);
            if (held == m_phone.constEnd() || held->isEmpty())
                return true;
            const QVariant newest = QVariant::fromValue(QDBusVariant(wire(held->constLast())));
            if (m_cached.contains(thread)) {
                signal(smsPath(), kConversations, QStringLiteral("conversationUpdated"), {newest});
                return true;
            }
            // From here on the thread is listed and can be replied to. Only the newest text is
            // sent, while the count covers the whole thread: 3 texts give one conversationCreated
            // and a count of 3.
            m_cached.insert(thread);
            signal(smsPath(), kConversations, QStringLiteral("conversationCreated"), {newest});
            signal(smsPath(), kConversations, QStringLiteral("conversationLoaded"),
                {QVariant::fromValue(thread), QVariant::fromValue(quint64(held->size()))});
            return true;
        }
        return refuse();
    }
    if (path == devicePath() + QStringLiteral("/notifications") && interface == kNotifications
        && member == QLatin1String("activeNotifications"))
        return answer({QStringList(m_notifications.keys())});
    const QString notificationPrefix = devicePath() + QStringLiteral("/notifications/");
    if (path.startsWith(notificationPrefix) && interface == kProperties && member == QLatin1String("GetAll")
        && args.value(0).toString() == kNotification) {
        const auto found = m_notifications.constFind(path.mid(notificationPrefix.size()));
        if (found != m_notifications.constEnd())
            return answer({*found});
    }
    // Reached by unknown paths and by calls to a device that is hidden because it is unpaired or,
    // for conversations, unreachable. An error reply spares the caller a timeout.
    connection.send(message.createErrorReply(
        QDBusError::UnknownObject, QStringLiteral("No such object path '%1'").arg(path)));
    return true;
}

} // namespace brevane

#include "tests/fakes/kdeconnect_standin.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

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

const QDBusArgument &operator>>(const QDBusArgument &argument, WireMessage &)
{
    return argument; // the stand-in only sends messages
}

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
    qDBusRegisterMetaType<WireAddress>();
    qDBusRegisterMetaType<QList<WireAddress>>();
    qDBusRegisterMetaType<WireAttachment>();
    qDBusRegisterMetaType<QList<WireAttachment>>();
    qDBusRegisterMetaType<WireMessage>();
    Q_ASSERT(
        QDBusMetaType::typeToSignature(QMetaType::fromType<WireMessage>()) == QByteArray(kMessageSignature));
}

KdeConnectStandIn::~KdeConnectStandIn()
{
    stop();
}

bool KdeConnectStandIn::start()
{
    if (!m_connection.registerVirtualObject(kDaemonPath, this, QDBusConnection::SubPath))
        return false;
    m_registered = true;
    return m_connection.registerService(kService);
}

void KdeConnectStandIn::stop()
{
    if (!m_registered)
        return;
    m_registered = false;
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kDaemonPath, QDBusConnection::UnregisterTree);
}

QString KdeConnectStandIn::devicePath() const
{
    return kDaemonPath + QStringLiteral("/devices/") + QString::fromLatin1(kDeviceID);
}

QString KdeConnectStandIn::smsPath() const
{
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

void KdeConnectStandIn::setReachable(bool reachable)
{
    m_reachable = reachable;
    signal(devicePath(), kDevice, QStringLiteral("reachableChanged"), {reachable});
    signal(kDaemonPath, kDaemon, QStringLiteral("deviceVisibilityChanged"),
        {QString::fromLatin1(kDeviceID), reachable});
}

void KdeConnectStandIn::setPaired(bool paired)
{
    m_paired = paired;
    signal(devicePath(), kDevice, QStringLiteral("trustedChanged"), {paired});
    signal(kDaemonPath, kDaemon, QStringLiteral("deviceListChanged"), {});
}

void KdeConnectStandIn::emitText(const Text &text, bool created)
{
    signal(smsPath(), kConversations,
        created ? QStringLiteral("conversationCreated") : QStringLiteral("conversationUpdated"),
        {QVariant::fromValue(QDBusVariant(wire(text)))});
}

void KdeConnectStandIn::postNotification(const QString &publicID, const QVariantMap &properties)
{
    m_notifications.insert(publicID, properties);
    signal(devicePath() + QStringLiteral("/notifications"), kNotifications,
        QStringLiteral("notificationPosted"), {publicID});
}

QString KdeConnectStandIn::introspect(const QString &) const
{
    return {};
}

bool KdeConnectStandIn::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString path = message.path();
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList args = message.arguments();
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
            const bool listed = (!onlyReachable || m_reachable) && (!onlyPaired || m_paired);
            return answer({listed ? QStringList {QString::fromLatin1(kDeviceID)} : QStringList {}});
        }
        return refuse();
    }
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
            for (const Text &text : std::as_const(m_held))
                texts.append(wire(text));
            // One argument, the array (a list given as the arguments would be one argument per text).
            return answer({QVariant::fromValue(texts)});
        }
        if (member == QLatin1String("replyToConversation") && message.signature() == QLatin1String("xsav")) {
            m_replies.append({args.value(0).toLongLong(), {}, args.value(1).toString(), message.signature()});
            return answer({});
        }
        if (member == QLatin1String("sendWithoutConversation")
            && message.signature() == QLatin1String("avsav")) {
            Reply reply {.threadID = -1,
                .addresses = {},
                .text = args.value(1).toString(),
                .signature = message.signature()};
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
        if (member == QLatin1String("requestAllConversationThreads") && message.signature().isEmpty())
            return answer({});
        if (member == QLatin1String("requestConversation") && message.signature() == QLatin1String("xii"))
            return answer({});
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
    connection.send(message.createErrorReply(
        QDBusError::UnknownObject, QStringLiteral("No such object path '%1'").arg(path)));
    return true;
}

} // namespace brevane

#include "platform/accessibility/announcer_atspi.h"

#include "platform/logging/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;

// The property's value when it is a boolean; anything else says nothing.
std::optional<bool> screenReaderValue(const QVariant &value)
{
    const QVariant inner = value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
    if (inner.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return inner.toBool();
}

} // namespace

AtspiAnnouncer::AtspiAnnouncer(const QDBusConnection &bus, QObject *parent)
    : Announcer(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    const QString service = QString::fromLatin1(kServiceName);
    m_watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) { onOwnerChanged(newOwner); });
    // Qt follows the service's owner for a signal connected by service name.
    m_bus.connect(service, QString::fromLatin1(kObjectPath), kPropertiesInterface, u"PropertiesChanged"_s,
        this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    requestState();
}

AtspiAnnouncer::~AtspiAnnouncer() = default;

void AtspiAnnouncer::announce(const QString &text, int priority)
{
    m_lastAnnouncement = text;
    qCInfo(lcPlatform).noquote() << u"Brevane: announced a card to the screen reader (priority %1)"_s.arg(
        priority);
}

void AtspiAnnouncer::requestState()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath), kPropertiesInterface, u"Get"_s);
    get.setArguments({QString::fromLatin1(kStatusInterface), QString::fromLatin1(kScreenReaderProperty)});
    get.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    const quint64 askedAt = m_generation;
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, askedAt](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            if (askedAt != m_generation)
                return;
            const QDBusPendingReply<QDBusVariant> reply = *call;
            // No owner, or one that cannot answer: no screen reader to speak to.
            m_running = !reply.isError() && screenReaderValue(reply.argumentAt(0)).value_or(false);
        });
}

void AtspiAnnouncer::onOwnerChanged(const QString &newOwner)
{
    ++m_generation;
    if (newOwner.isEmpty())
        m_running = false;
    else
        requestState();
}

void AtspiAnnouncer::onPropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    if (interface != QLatin1String(kStatusInterface))
        return;
    const QString property = QString::fromLatin1(kScreenReaderProperty);
    if (const auto it = changed.constFind(property); it != changed.constEnd()) {
        ++m_generation;
        m_running = screenReaderValue(*it).value_or(false);
    } else if (invalidated.contains(property)) {
        ++m_generation;
        requestState();
    }
}

std::unique_ptr<Announcer> makeSystemAnnouncer()
{
    return std::make_unique<AtspiAnnouncer>();
}

} // namespace brevane

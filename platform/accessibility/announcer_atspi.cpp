/*
 * Keeps a cached yes or no about the screen reader and speaks text by raising accessibility
 * events. The cache is written by the reply to an asynchronous property read, by property-change
 * signals and by the service losing its owner. Signals about the property and owner switches
 * advance a shared generation count, which tells a late reply from a current one. Announcing
 * doesn't consult the cache: it stores the text, names the element with it, then shows the
 * element.
 */
#include "platform/accessibility/announcer_atspi.h"

#include "platform/logging/logging.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;

// The property's value when it is a boolean; anything else says nothing.
std::optional<bool> screenReaderValue(const QVariant &value)
{
    // A Get reply holds the value inside a QDBusVariant, while the PropertiesChanged map holds it
    // already unwrapped; both shapes end up here.
    const QVariant inner = value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
    // Tested by exact type because toBool() would also turn the number 1 or a non-empty string
    // into true.
    if (inner.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return inner.toBool();
}

// What assistive technology reads of an announcement: a notification named with its text.
class AnnouncementAccessible : public QAccessibleObject
{
public:
    explicit AnnouncementAccessible(QObject *element)
        : QAccessibleObject(element)
    { }

    void setAnnouncedText(const QString &text) { m_text = text; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? m_text : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    QString m_text;
};

} // namespace

AtspiAnnouncer::AtspiAnnouncer(const QDBusConnection &bus, QObject *parent)
    : Announcer(parent)
    , m_bus(bus)
{
    m_element = new QObject(this);
    m_element->setObjectName(u"announcement"_s);
    auto *element = new AnnouncementAccessible(m_element);
    QAccessible::registerAccessibleInterface(element);
    m_elementInterface = element;
    // The element is registered before this return, so announce() works without a bus too.
    if (!m_bus.isConnected())
        return;
    const QString service = QString::fromLatin1(kServiceName);
    m_watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) { onOwnerChanged(newOwner); });
    // Qt follows the service's owner for a signal connected by service name.
    m_bus.connect(service, QString::fromLatin1(kObjectPath), kPropertiesInterface, u"PropertiesChanged"_s,
        this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // Asked after both subscriptions are set up, so a change during the read is still heard.
    requestState();
}

AtspiAnnouncer::~AtspiAnnouncer() = default;

void AtspiAnnouncer::announce(const QString &text, int priority)
{
    m_lastAnnouncement = text;
    // Named before the event goes out, since a reader may query the element as soon as it shows.
    // The cast holds because the constructor stores no other type in this pointer.
    static_cast<AnnouncementAccessible *>(m_elementInterface)->setAnnouncedText(text);
    // Each announcement shows the element again, so a screen reader speaks every one, even the
    // same text twice.
    QAccessibleEvent shown(m_elementInterface, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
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
    // For example, a read leaves at generation 0 and a signal then sets true and generation 1: the
    // reply finds 0 != 1 and leaves true in place.
    const quint64 askedAt = m_generation;
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, askedAt](QDBusPendingCallWatcher *call) {
            // Comes before the stale check so that dropped replies free their watcher too.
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
    // Counted for a loss as well, or a reply from the departed owner could set m_running again.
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
        // Raised before the read, because requestState() captures the count; raised afterwards, it
        // would make that read's own reply look stale.
        ++m_generation;
        requestState();
    }
}

std::unique_ptr<Announcer> makeSystemAnnouncer()
{
    return std::make_unique<AtspiAnnouncer>();
}

} // namespace brevane

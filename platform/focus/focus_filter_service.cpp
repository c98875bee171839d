#include "platform/focus/focus_filter_service.h"

#include "core/cards/focus_label.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/logging.h"

#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>

namespace brevane {

// What the bus sees at the service's object path. Calls arrive on the thread of the service (the
// main thread); the member names are the interface's.
class FocusFilterBusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brevane.FocusFilter1")
public:
    explicit FocusFilterBusObject(FocusFilterService *service)
        : QObject(service)
        , m_service(service)
    { }

public Q_SLOTS:
    void Apply(const QString &mode, const QString &label)
    {
        const auto known = triageModeAppEnumFromRawValue(mode);
        if (!known) {
            // Refused rather than read as a default: a caller with a typo must learn that nothing
            // changed.
            sendErrorReply(QString::fromLatin1(FocusFilterService::kInvalidModeError),
                QStringLiteral("Unknown mode \"%1\"; expected everything, triage, vipOnly or silent")
                    .arg(mode));
            return;
        }
        if (!FocusLabel::isAcceptable(label)) {
            // Refused whole rather than cut: a label is kept for good, and a cut one would name a
            // Focus the desktop never had.
            sendErrorReply(QString::fromLatin1(FocusFilterService::kInvalidLabelError),
                QStringLiteral("The Focus name is longer than %1 characters").arg(FocusLabel::maxLength));
            return;
        }
        m_service->apply(*known, label);
    }

    void Clear() { m_service->clear(); }

    bool Current(QString &mode, QString &label)
    {
        const auto applied = m_service->current();
        mode = applied ? rawValue(applied->mode) : QString();
        label = applied ? applied->label : QString();
        return applied.has_value();
    }

Q_SIGNALS:
    void Changed(bool applied, const QString &mode, const QString &label);

private:
    FocusFilterService *m_service;
};

FocusFilterService::FocusFilterService(Perform perform, const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_perform(std::move(perform))
    , m_connection(connection)
    , m_busObject(new FocusFilterBusObject(this))
{
    connect(this, &FocusFilterService::changed, m_busObject, &FocusFilterBusObject::Changed);
}

FocusFilterService::~FocusFilterService()
{
    if (!m_started)
        return;
    // At quit the name is handed back without waiting for the bus: a bus slow to answer would hold
    // the exit up to its call timeout, and the bus frees the name with the connection anyway.
    m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    m_connection.send(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                          QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                          QStringLiteral("ReleaseName"))
        << QString::fromLatin1(kServiceName));
}

bool FocusFilterService::start()
{
    if (m_started)
        return true;
    if (!m_connection.isConnected()) {
        qCWarning(lcPlatform).noquote() << "Brevane: Focus filter service not started (no session bus:"
                                        << m_connection.lastError().message() + QLatin1Char(')');
        return false;
    }
    const QString path = QString::fromLatin1(kObjectPath);
    if (!m_connection.registerObject(
            path, m_busObject, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        qCWarning(lcPlatform).noquote()
            << "Brevane: Focus filter service not started (the object path" << path << "is taken)";
        return false;
    }
    if (!m_connection.registerService(QString::fromLatin1(kServiceName))) {
        m_connection.unregisterObject(path);
        qCWarning(lcPlatform).noquote() << "Brevane: Focus filter service not started (the name"
                                        << kServiceName << "belongs to another process)";
        return false;
    }
    m_started = true;
    return true;
}

bool FocusFilterService::stop()
{
    if (!m_started)
        return false;
    m_started = false;
    const bool released = m_connection.unregisterService(QString::fromLatin1(kServiceName));
    m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    return released;
}

void FocusFilterService::apply(TriageModeAppEnum mode, const QString &label)
{
    Q_ASSERT(MainQueue::isMainThread());
    const Applied applied {mode, label};
    const bool differs = m_applied != applied;
    // Stored before the hook runs, so whoever the hook notifies reads the new filter as current.
    m_applied = applied;
    if (m_perform)
        m_perform(mode, label);
    if (differs)
        Q_EMIT changed(true, rawValue(mode), label);
}

void FocusFilterService::clear()
{
    Q_ASSERT(MainQueue::isMainThread());
    if (m_applied) {
        m_applied.reset();
        Q_EMIT changed(false, QString(), QString());
    }
    Q_EMIT cleared();
}

} // namespace brevane

#include "focus_filter_service.moc"

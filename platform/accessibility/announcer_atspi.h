#pragma once

#include "platform/accessibility/announcer.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusServiceWatcher;
class QAccessibleInterface;

namespace brevane {

// Whether a screen reader runs, as the desktop's accessibility bus launcher
// tells it on the session bus:
//
//   service "org.a11y.Bus", object "/org/a11y/bus", interface "org.a11y.Status",
//   property "ScreenReaderEnabled" (b)
//
// The property is read asynchronously at construction and whenever the service
// appears, and kept current through PropertiesChanged, so the answer never
// waits on the bus: false until known, false while nobody owns the service,
// false without a session bus. The service is never started on our behalf: a
// screen reader cannot run without that bus, so an absent one means none runs.
//
// An announcement is spoken the way the desktop's own notifications are: an
// accessible element of the notification role, named with the text, becomes
// showing ("object:state-changed:showing" on the accessibility bus, sent by
// Qt's AT-SPI bridge). Screen readers speak such an element wherever focus is.
// The newer "Announcement" event of AT-SPI is not used: Qt 6.4 cannot send it
// and the AT-SPI of Debian 12 (2.46) does not define it. The element belongs to
// no window (it is drawn nowhere); its parent is the application. Nothing goes
// to the bus while no screen reader listens (Qt's bridge is off then). The log
// says that a card was announced, never the text, which may be private.
// Owned by the shell; main thread.
class AtspiAnnouncer : public Announcer
{
    Q_OBJECT

public:
    static constexpr const char *kServiceName = "org.a11y.Bus";
    static constexpr const char *kObjectPath = "/org/a11y/bus";
    static constexpr const char *kStatusInterface = "org.a11y.Status";
    static constexpr const char *kScreenReaderProperty = "ScreenReaderEnabled";

    explicit AtspiAnnouncer(
        const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~AtspiAnnouncer() override;
    Q_DISABLE_COPY_MOVE(AtspiAnnouncer)

    [[nodiscard]] bool isScreenReaderRunning() const override { return m_running; }
    void announce(const QString &text, int priority) override;
    [[nodiscard]] QString lastAnnouncement() const override { return m_lastAnnouncement; }

private Q_SLOTS:
    void onPropertiesChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void requestState();
    void onOwnerChanged(const QString &newOwner);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    // The element screen readers read the announcement from; its interface is
    // owned by Qt's accessibility cache and goes with the element.
    QObject *m_element = nullptr;
    QAccessibleInterface *m_elementInterface = nullptr;
    bool m_running = false;
    // Counts what the bus told since start; a reply to a read sent before a
    // later change or owner switch carries an older value and is dropped.
    quint64 m_generation = 0;
    QString m_lastAnnouncement;
};

} // namespace brevane

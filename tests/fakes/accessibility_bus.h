#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

namespace brevane {

class BusConnection;

// Held by every test that puts a stand-in for the accessibility bus launcher on the harness's
// shared session bus: one such test at a time.
inline const QString kAccessibilityBusLock = QStringLiteral("com.brevane.test.AccessibilityBusLock");

// One control of an application as a screen reader learns of it over AT-SPI. Whether it is enabled
// is left out: Qt Quick's controls (Qt 6.4) say they are enabled when they are not, so what a
// control takes when used shows it instead.
struct AccessibleControl
{
    // The role's name: "text", "push button", "label"...
    QString role;
    QString name;
    // A text field's placeholder, as Qt Quick's fields describe themselves.
    QString description;
    // What a text field holds; empty for other roles.
    QString text;
    // On the screen; empty while the control is not laid out.
    QRect extents;
    bool showing = false;
    bool focused = false;
};

// A private accessibility bus, and a stand-in for the desktop's bus launcher on a session bus that
// hands out its address (and says no screen reader runs), so that an application whose Qt keeps
// accessibility on (prepare()) joins the private bus instead of one a real launcher would start
// and leave behind on the shared session bus. Naming the bus in AT_SPI_BUS_ADDRESS is not enough:
// Qt 6.4 connects to it before its bridge listens for the connection and never exports a thing.
// The test then reads what the application shows as a screen reader does, which is how it learns
// what a text field says and where it is on the screen.
//
// Owns its bus daemon; registers `org.a11y.Bus` on `session` (a connection of the test's own).
// Main thread; the test's event loop answers the application's calls to the launcher.
class AccessibilityBus final : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit AccessibilityBus(QDBusConnection session);
    ~AccessibilityBus() override;
    Q_DISABLE_COPY_MOVE(AccessibilityBus)

    // Starts the bus and takes the launcher's name (or joins the bus of a launcher already there);
    // false when that failed.
    [[nodiscard]] bool start();

    // What an application's environment needs to join the bus once it runs.
    static void prepare(QProcessEnvironment &environment);

    // The controls in the window of that title of the application with that process id, in the
    // order of the tree; none while it has not joined or shows no such window. Each call asks the
    // application again.
    [[nodiscard]] QList<AccessibleControl> controls(qint64 pid, const QString &window);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    [[nodiscard]] QString uniqueNameOf(qint64 pid);
    void collect(const QString &service, const QString &path, QList<AccessibleControl> &into, int depth);

    QDBusConnection m_session;
    bool m_registered = false;
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<BusConnection> m_reader;
};

} // namespace brevane

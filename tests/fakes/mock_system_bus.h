#pragma once

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

namespace brevane {

// A private system bus for one test, with python3-dbusmock's templates
// ("upower", "bluez5") as the real peers on it. Nothing reaches the machine's
// own system bus. The bus and its mocks end when the object goes.
class MockSystemBus
{
public:
    MockSystemBus();
    ~MockSystemBus();
    Q_DISABLE_COPY_MOVE(MockSystemBus)

    // What is missing to run it (dbus-daemon, python3-dbusmock); empty when nothing is.
    [[nodiscard]] static QString missingTool();

    // Starts the bus; true once it takes connections.
    [[nodiscard]] bool start();
    // Starts a template with its JSON parameters; true once its name is on the bus.
    [[nodiscard]] bool startTemplate(
        const QString &name, const QString &busName, const QString &parameters = {});

    [[nodiscard]] QString address() const { return m_address; }
    // The bus daemon's process, for a test that stalls the bus.
    [[nodiscard]] qint64 daemonProcessId() const { return m_daemon.processId(); }
    // The test's own connection to the bus.
    [[nodiscard]] QDBusConnection connection() const;

    // Calls a method and waits for its answer; false on an error reply.
    bool call(const QString &service, const QString &path, const QString &interface, const QString &method,
        const QVariantList &arguments = {}) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QList<std::shared_ptr<QProcess>> m_mocks;
    QString m_address;
    QString m_connectionName;
};

} // namespace brevane

#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace brevane {

// The session's power events that the application acts on: the machine is about to power off,
// restart or end the session, and the machine woke from sleep. Event-driven: nothing runs between
// events. Main thread.
class SessionPower : public QObject
{
    Q_OBJECT

public:
    explicit SessionPower(QObject *parent = nullptr);
    ~SessionPower() override;
    Q_DISABLE_COPY_MOVE(SessionPower)

Q_SIGNALS:
    void aboutToPowerOff();
    void woke();
};

// logind's manager on `systemBus` (org.freedesktop.login1): PrepareForShutdown(true) is the
// power-off notice, PrepareForSleep(false) the wake. Without a system bus or logind it never
// reports anything.
[[nodiscard]] std::unique_ptr<SessionPower> makeLogindSessionPower(
    const QDBusConnection &systemBus = QDBusConnection::systemBus());

} // namespace brevane

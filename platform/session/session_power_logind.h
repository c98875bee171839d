#pragma once

#include "platform/session/session_power.h"

namespace brevane {

// The logind side of SessionPower; in a header of its own so that moc sees its slots.
class LogindSessionPower final : public SessionPower
{
    Q_OBJECT

public:
    explicit LogindSessionPower(const QDBusConnection &systemBus);
    ~LogindSessionPower() override;
    Q_DISABLE_COPY_MOVE(LogindSessionPower)

    // Whether logind's signals are subscribed to.
    [[nodiscard]] bool isListening() const { return m_listening; }

private Q_SLOTS:
    void prepareForShutdown(bool starting);
    void prepareForSleep(bool starting);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
};

} // namespace brevane

/*
 * Turns two logind D-Bus signals into SessionPower's Qt signals: the constructor subscribes, the
 * bus then calls the private slots, and each slot passes on just one value of its flag.
 */
#include "platform/session/session_power.h"

#include "platform/session/session_power_logind.h"

namespace brevane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SessionPower::SessionPower(QObject *parent)
    : QObject(parent)
{ }

SessionPower::~SessionPower() = default;

LogindSessionPower::LogindSessionPower(const QDBusConnection &systemBus)
    : m_bus(systemBus)
{
    if (!m_bus.isConnected())
        return;
    // The && stops at the first refusal, so m_listening is true only with both subscriptions made.
    // SLOT() names are matched as text at run time: renaming a slot means changing them here and
    // in the destructor.
    m_listening = m_bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForShutdown"), this,
                      SLOT(prepareForShutdown(bool)))
        && m_bus.connect(
            kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

LogindSessionPower::~LogindSessionPower()
{
    // Tests the connection, not m_listening, which is also false when only the first subscription
    // succeeded.
    if (!m_bus.isConnected())
        return;
    m_bus.disconnect(kService, kPath, kManager, QStringLiteral("PrepareForShutdown"), this,
        SLOT(prepareForShutdown(bool)));
    m_bus.disconnect(
        kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void LogindSessionPower::prepareForShutdown(bool starting)
{
    // false follows only when a shutdown was cancelled; nothing was done that needs undoing.
    if (starting)
        Q_EMIT aboutToPowerOff();
}

void LogindSessionPower::prepareForSleep(bool starting)
{
    // true precedes the sleep and is ignored, so true then false emits woke() once.
    if (!starting)
        Q_EMIT woke();
}

std::unique_ptr<SessionPower> makeLogindSessionPower(const QDBusConnection &systemBus)
{
    return std::make_unique<LogindSessionPower>(systemBus);
}

} // namespace brevane

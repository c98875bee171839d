/*
 * Brings starting at login in line with the user's stored wish and checks that the user manager
 * really holds the job. setEnabled prefers the unit and falls back to the autostart entry when the
 * unit cannot be registered. reconcile goes from wish to user manager, unit definition and job,
 * and stops at the first case that fits. An enabled status does not prove that a job exists, so
 * the job is asked for separately. A stored fingerprint of the last confirmed definition shows a
 * later launch that the unit has changed, and a new registration that yields no job gets one
 * delayed retry.
 */
#include "app/shell/launch_agent.h"

#include "app/shell/termination_claim.h"
#include "core/shell/login_unit.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/scheduler.h"
#include "platform/logging/logging.h"

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

LaunchAgent::LaunchAgent(LoginServices &services, UserDefaults &defaults, Scheduler &scheduler)
    : m_services(services)
    , m_defaults(defaults)
    , m_scheduler(scheduler)
{ }

LaunchAgent::~LaunchAgent() = default;

QString LaunchAgent::statusName(LoginServiceStatus status)
{
    switch (status) {
    case LoginServiceStatus::notRegistered:
        return u"notRegistered"_s;
    case LoginServiceStatus::enabled:
        return u"enabled"_s;
    case LoginServiceStatus::notFound:
        return u"notFound"_s;
    }
    // Reached for a value outside the named ones, which a cast can produce: 7 gives "unknown(7)".
    return u"unknown(%1)"_s.arg(int(status));
}

// A claimed reason gets a prefix, so "update" is stored as "deliberate: update"; an unclaimed one
// is stored as it is.
void LaunchAgent::noteTerminationIntent(UserDefaults &defaults)
{
    const QString reason = TerminationClaim::reason();
    defaults.setValue(
        u"lastTerminationIntent"_s, TerminationClaim::isClaimed() ? u"deliberate: "_s + reason : reason);
}

bool LaunchAgent::isEnabled()
{
    return m_services.unitStatus() == LoginServiceStatus::enabled
        || m_services.loginItemStatus() == LoginServiceStatus::enabled;
}

void LaunchAgent::setEnabled(bool enabled)
{
    // The wish is stored before any service is touched, so it outlasts a failed registration and
    // the next reconcile acts on it again.
    m_defaults.setValue(key(kDesiredKey), enabled);
    if (!enabled) {
        // Both ways are removed, because an earlier fallback may have left an autostart entry
        // where no unit was registered.
        m_services.unregisterUnit();
        m_services.unregisterLoginItem();
        return;
    }
    // An engaged optional carries the error text. Failures here end in the log, so callers learn
    // the result by asking for the status or the job afterwards.
    if (const std::optional<QString> error = m_services.registerUnit()) {
        qCInfo(lcShell).noquote() << u"Brevane: unit registration failed ("_s + *error
                + u"); falling back to the autostart entry"_s;
        if (const std::optional<QString> fallback = m_services.registerLoginItem())
            qCInfo(lcShell).noquote() << u"Brevane: launch-at-login change failed: "_s + *fallback;
        return;
    }
    // The unit starts Brevane at login itself; an autostart entry too would start a second copy.
    if (m_services.loginItemStatus() == LoginServiceStatus::enabled)
        m_services.unregisterLoginItem();
}

bool LaunchAgent::unitChanged() const
{
    const std::optional<QString> stored = m_defaults.stringValue(key(kFingerprintKey));
    // A missing fingerprint counts as a change, so the first reconcile with the wish on registers
    // the unit afresh.
    return !stored || *stored != LoginUnit::fingerprint(m_services.unitDefinition());
}

// Drops the registered unit before installing the current definition. It goes through setEnabled,
// so it also stores the wish as on and may end at the autostart entry; call it only once the wish
// is known to be on.
void LaunchAgent::reregister()
{
    m_services.unregisterUnit();
    setEnabled(true);
}

void LaunchAgent::storeFingerprint()
{
    m_defaults.setValue(key(kFingerprintKey), LoginUnit::fingerprint(m_services.unitDefinition()));
}

void LaunchAgent::recordOutcome(const QString &text)
{
    m_defaults.setValue(key(kLastRepairKey), text);
    qCInfo(lcShell).noquote() << u"Brevane launch agent: "_s + text;
}

void LaunchAgent::reconcile()
{
    // An unset wish differs from a stored false: it is seeded from the present state. With an
    // autostart entry on and no stored wish, true is written and the checks below go on.
    if (!m_defaults.object(key(kDesiredKey)).isValid())
        m_defaults.setValue(key(kDesiredKey), isEnabled());
    if (!m_defaults.boolValue(key(kDesiredKey))) {
        recordOutcome(u"intent=off, nothing to do"_s);
        return;
    }
    const LoginServiceStatus status = m_services.unitStatus();
    // Tested before the fingerprint, so without a user manager no unit is re-registered and no
    // fingerprint is stored.
    if (status == LoginServiceStatus::notFound) {
        // No user manager to hold a unit: the autostart entry is the login item.
        setEnabled(true);
        recordOutcome(u"no systemd user manager answers → started at login by the autostart entry, crash "
                      u"recovery is off"_s);
        return;
    }
    if (unitChanged()) {
        reregister();
        const JobCheck job = m_services.hasJob();
        // The fingerprint is stored only when both status and job confirm the new unit. In the
        // other two outcomes it stays as it was, so the next launch finds the unit changed and
        // registers it again.
        if (m_services.unitStatus() == LoginServiceStatus::enabled && job == JobCheck::present) {
            storeFingerprint();
            recordOutcome(u"unit file changed → re-registered with the new job definition"_s);
        } else if (job == JobCheck::unchecked) {
            recordOutcome(u"unit file changed → re-registered, but the user manager could not be asked "
                          u"whether it holds the job"_s);
        } else {
            recordOutcome(u"unit file changed → re-registration FAILED, the user manager still has the old "
                          u"definition"_s);
        }
        return;
    }
    if (status == LoginServiceStatus::enabled) {
        switch (m_services.hasJob()) {
        case JobCheck::present:
            recordOutcome(u"enabled, and the user manager has the job"_s);
            return;
        case JobCheck::unchecked:
            recordOutcome(u"enabled, but the user manager could not be asked whether it holds the job"_s);
            return;
        // The one case that leaves the switch without returning, on to the repair below.
        case JobCheck::absent:
            break;
        }
        reregister();
        // The job is asked for again, since the status already said enabled before the repair and
        // would prove nothing.
        recordOutcome(m_services.hasJob() == JobCheck::present
                ? u"status said enabled but the user manager had NO job — repaired"_s
                : u"status said enabled but the user manager had NO job — repair FAILED, crash recovery is "
                  u"off"_s);
        return;
    }
    setEnabled(true);
    switch (m_services.hasJob()) {
    case JobCheck::present:
        recordOutcome(u"was "_s + statusName(status) + u" → re-registered on attempt 1"_s);
        return;
    case JobCheck::unchecked:
        recordOutcome(u"was "_s + statusName(status)
            + u" → registered, but the user manager could not be asked whether it holds the job"_s);
        return;
    case JobCheck::absent:
        // Nothing is recorded yet: the second attempt, 5 seconds later, reports the result along
        // with the status found at launch.
        m_retry = m_scheduler.schedule(kRetryDelay, [this, status] { retryRegistration(status); });
        return;
    }
}

void LaunchAgent::retryRegistration(LoginServiceStatus initial)
{
    // The wish is read again because the user may have switched it off during the delay;
    // registering then would undo that choice. A job that has turned up meanwhile needs no second
    // attempt.
    if (!m_defaults.boolValue(key(kDesiredKey)) || m_services.hasJob() == JobCheck::present)
        return;
    setEnabled(true);
    if (m_services.hasJob() == JobCheck::present) {
        recordOutcome(u"was "_s + statusName(initial) + u" → re-registered on attempt 2"_s);
        return;
    }
    recordOutcome(u"was "_s + statusName(initial)
        + u" → STILL no job in the user manager after 2 attempts (status says "_s
        + statusName(m_services.unitStatus()) + u"), crash recovery is off"_s);
}

} // namespace brevane

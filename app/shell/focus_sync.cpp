/*
 * Carries the applied Focus filter into the settings and reacts when the triage mode changes. A
 * filter arrives by announcement or by resync(), which compares the settings with what
 * m_readCurrent reports; both end in applyFocusFilter(). The mode change then comes back as a
 * notification to focusDidChange(), which compares it with m_wasQuiet to tell the start of a quiet
 * period from its end. noteLaunchMode() has to set that flag before the first such notification.
 */
#include "app/shell/focus_sync.h"

#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "core/base/log_escape.h"
#include "core/shell/status_texts.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/scheduler.h"
#include "platform/files/atomic_file.h"
#include "platform/focus/focus_filter_service.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
#include "platform/session/session_power.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace brevane {

using namespace Qt::StringLiterals;

FocusSync::FocusSync(SettingsModel &settings, ActivityModel &activity, UserDefaults &defaults,
    NotificationCenter &notifications, Scheduler &scheduler, ReadCurrent readCurrent,
    std::function<void()> statusChanged)
    : m_settings(settings)
    , m_activity(activity)
    , m_defaults(defaults)
    , m_notifications(notifications)
    , m_scheduler(scheduler)
    , m_readCurrent(std::move(readCurrent))
    , m_statusChanged(std::move(statusChanged))
{ }

FocusSync::~FocusSync()
{
    // These connections have the power or filter service as context, not this object, so they
    // would outlive it and call into freed memory unless cut here.
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

// Without this, a launch in the middle of a quiet period would look like its start at the next
// mode change: the held count would be reset, or the closing card left out.
void FocusSync::noteLaunchMode()
{
    m_wasQuiet = m_settings.mode() != TriageMode::everything;
}

void FocusSync::registerObservers()
{
    m_observations.push_back(m_notifications.observe(u"BrevaneFocusFilterChanged"_s, nullptr,
        [this](const QVariantMap &userInfo) { focusFilterDidChange(userInfo); }));
    m_observations.push_back(m_notifications.observe(
        u"BrevaneFocusChanged"_s, nullptr, [this](const QVariantMap &) { focusDidChange(); }));
}

void FocusSync::startPolling(SessionPower *power)
{
    resync(u"launch"_s);
    schedulePoll();
    if (power)
        m_connections.push_back(
            QObject::connect(power, &SessionPower::woke, power, [this] { resync(u"wake"_s); }));
}

void FocusSync::followClears(FocusFilterService &service)
{
    m_connections.push_back(
        QObject::connect(&service, &FocusFilterService::cleared, &service, [this] { resync(u"clear"_s); }));
}

void FocusSync::schedulePoll()
{
    // Each scheduled run is followed by a new one, made after its resync. m_poll holds the pending
    // one.
    m_poll = m_scheduler.scheduleCoarse(kPollInterval, [this] {
        resync(u"poll"_s);
        schedulePoll();
    });
}

// An announcement without a readable mode changes nothing; the next resync settles the state. A
// missing or non-string label is passed on as no label. An announcement can only apply a filter,
// since present is always true here; the end of one comes through resync().
void FocusSync::focusFilterDidChange(const QVariantMap &userInfo)
{
    const QVariant mode = userInfo.value(u"mode"_s);
    if (mode.typeId() != QMetaType::QString)
        return;
    const std::optional<TriageMode> parsed = triageModeFromRawValue(mode.toString());
    if (!parsed)
        return;
    const QVariant label = userInfo.value(u"label"_s);
    applyFocusFilter(*parsed,
        label.typeId() == QMetaType::QString ? std::optional<QString>(label.toString()) : std::nullopt, true);
}

void FocusSync::applyFocusFilter(TriageMode mode, const std::optional<QString> &label, bool present)
{
    // Set once a filter has been applied and not cleared when it ends: it records past use, not
    // the present state.
    if (present)
        m_defaults.setValue(QString::fromLatin1(kHasUsedFocusFilterKey), true);
    m_settings.setModeSource(present ? TriageSource::focusFilter : TriageSource::unset);
    if (present) {
        m_settings.setFocusLabel(label);
        m_settings.noteFocusLabel(label);
    } else {
        m_settings.setFocusLabel(std::nullopt);
    }
    // The label is free text, so it is escaped to keep control characters out of the log.
    qCInfo(lcShell).noquote() << u"Brevane: Focus filter applied mode="_s + rawValue(mode) + u" label="_s
            + (label ? LogEscape::escaped(*label) : u"none"_s) + u" present="_s
            + (present ? u"true"_s : u"false"_s);
    // Written after the source and the label, so code that runs on the mode change finds both
    // already up to date.
    m_settings.setMode(mode);
    if (m_statusChanged)
        m_statusChanged();
}

void FocusSync::resync(const QString &reason)
{
    // Without a reader the answer is the same as no filter applied.
    const std::optional<BrevaneFocusFilter::Applied> applied =
        m_readCurrent ? m_readCurrent() : std::optional<BrevaneFocusFilter::Applied>();
    const TriageMode mode = applied ? applied->mode : TriageMode::everything;
    const std::optional<QString> label = applied ? std::optional<QString>(applied->label) : std::nullopt;
    const bool present = applied.has_value();
    // Mode, label and source must all agree. With no filter applied, a mode other than everything
    // is a mismatch even if no filter set it, and is put back to everything. After a correction
    // the three agree, so the next poll returns here.
    if (mode == m_settings.mode() && label == m_settings.focusLabel()
        && present == (m_settings.modeSource() == TriageSource::focusFilter))
        return;
    // Logged before applying, while the settings still hold the old mode.
    qCInfo(lcShell).noquote() << u"Brevane: Focus resync ("_s + reason + u") corrected "_s
            + rawValue(m_settings.mode()) + u" -> "_s + rawValue(mode);
    applyFocusFilter(mode, label, present);
}

void FocusSync::focusDidChange()
{
    const TriageMode mode = m_settings.mode();
    // Going from one quiet mode to another keeps the count, so it covers the whole quiet period.
    if (mode != TriageMode::everything) {
        if (!m_wasQuiet)
            m_activity.resetHeld();
    } else if (m_wasQuiet) {
        // Read before the reset clears it. With 3 cards held, one card reports 3; with none held,
        // no card is posted.
        const int held = m_activity.heldCount();
        m_activity.resetHeld();
        if (held > 0) {
            ActivityItem card;
            card.id = QUuid::createUuid();
            card.title = u"You're back"_s;
            card.message = StatusTexts::backMessage(held);
            card.symbol = u"bell.badge.fill"_s;
            card.duration = 6;
            card.persistent = false;
            card.holdPolicy = HoldPolicy::never;
            card.emphasized = false;
            m_activity.post(card);
        }
    }
    if (m_statusChanged)
        m_statusChanged();
    // Updated last, because the branches above need the previous state.
    m_wasQuiet = mode != TriageMode::everything;
}

// ---------------------------------------------------------------------------

QString FocusFilterMemory::path()
{
    return Paths::runtimeDirectory() + u"/focus-filter.json"_s;
}

void FocusFilterMemory::keep(FocusFilterService &service)
{
    // The lambda captures nothing and uses the service as its own context, so no other object has
    // to stay alive for it.
    QObject::connect(&service, &FocusFilterService::changed, &service,
        [](bool applied, const QString &mode, const QString &label) {
            // A cleared filter must leave no file, or the next start would apply it again.
            if (!applied) {
                QFile::remove(path());
                return;
            }
            const QByteArray bytes = QJsonDocument(
                QJsonObject {{u"mode"_s, mode},
                    {u"label"_s, label}}).toJson(QJsonDocument::Compact);
            // A failed write is only logged; the filter stays applied in this run.
            if (const std::optional<AtomicFile::WriteError> error =
                    AtomicFile::write(path(), bytes, AtomicFile::FolderMode::makePrivate))
                qCInfo(lcShell).noquote()
                    << u"Brevane: could not keep the applied Focus filter: "_s + error->description();
        });
}

bool FocusFilterMemory::restore(FocusFilterService &service)
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads at most 4096 bytes. Text that is not valid JSON, such as a longer file cut off there,
    // gives an empty object rather than an error.
    const QJsonObject kept = QJsonDocument::fromJson(file.read(4096)).object();
    const std::optional<TriageModeAppEnum> mode =
        triageModeAppEnumFromRawValue(kept.value(u"mode"_s).toString());
    if (!mode)
        return false;
    // Goes through the service rather than the settings, so the restored filter is the service's
    // own state as well.
    service.apply(*mode, kept.value(u"label"_s).toString());
    return true;
}

} // namespace brevane

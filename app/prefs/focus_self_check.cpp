/*
 * Runs one timed check as a small state machine: start() subscribes, takes a baseline reading and
 * arms two timers, and the first of the observer, poll() and tick() to reach a verdict calls
 * finish(). That goes through stop(), which drops the subscription and both timers before the
 * verdict is announced, so the others can't overrule it. Timed work fires once per schedule, so
 * tick() and poll() arm themselves again while the run goes on.
 */
#include "app/prefs/focus_self_check.h"

#include "app/prefs/preferences_model.h"
#include "platform/dispatch/scheduler.h"

namespace brevane {

using namespace Qt::StringLiterals;

FocusSelfCheck::FocusSelfCheck(QObject *parent)
    : QObject(parent)
{ }

// The observer and both timers go with the object: a run does not outlive its card.
FocusSelfCheck::~FocusSelfCheck() = default;

void FocusSelfCheck::setPrefs(PreferencesModel *prefs)
{
    if (prefs == m_prefs)
        return;
    stop();
    m_prefs = prefs;
    Q_EMIT prefsChanged();
}

QString FocusSelfCheck::stateName() const
{
    switch (m_state) {
    case State::running:
        return u"running"_s;
    case State::idle:
        break;
    case State::passedPush:
        return u"passedPush"_s;
    case State::passedPull:
        return u"passedPull"_s;
    case State::failed:
        return u"failed"_s;
    }
    return u"idle"_s;
}

QString FocusSelfCheck::observedModeRawValue() const
{
    return m_observedMode ? rawValue(*m_observedMode) : QString();
}

QString FocusSelfCheck::countdownText() const
{
    return u"Now flip a Focus on or off from your desktop or the script that applies it. Use one that has "
           u"the "
           u"Brevane filter attached. "_s
        + QString::number(m_secondsLeft) + u's';
}

QString FocusSelfCheck::seesText() const
{
    return m_observedMode ? u"Brevane currently sees: "_s + whatGetsThrough(*m_observedMode) : QString();
}

void FocusSelfCheck::start()
{
    stop();
    if (!m_prefs || !m_prefs->inputs().scheduler || !m_prefs->inputs().notifications)
        return;
    const PreferencesModel::Inputs &inputs = m_prefs->inputs();
    setState(State::running, kRunSeconds);
    m_observer =
        inputs.notifications->observe(u"BrevaneFocusFilterChanged"_s, nullptr, [this](const QVariantMap &) {
            if (m_state == State::running)
                finish(State::passedPush);
        });
    // Polls are compared with this reading, so it has to be taken before the first one. A filter
    // already on at the start is part of it and doesn't count as a change.
    m_baseline = read();
    m_poller = inputs.scheduler->schedule(kPollInterval, [this] { poll(); });
    m_ticker = inputs.scheduler->schedule(kTick, [this] { tick(); });
}

void FocusSelfCheck::cancel()
{
    stop();
    setState(State::idle);
}

void FocusSelfCheck::stop()
{
    m_observer = {};
    m_ticker.reset();
    m_poller.reset();
    m_baseline.reset();
}

void FocusSelfCheck::finish(State verdict)
{
    stop();
    setState(verdict);
}

FocusSelfCheck::Filter FocusSelfCheck::read()
{
    const PreferencesModel::Inputs &inputs = m_prefs->inputs();
    const std::optional<BrevaneFocusFilter::Applied> applied =
        inputs.readFocusFilter ? inputs.readFocusFilter() : std::nullopt;
    // No filter applied reads as everything getting through.
    const std::optional<TriageMode> observed = applied ? applied->mode : TriageMode::everything;
    if (observed != m_observedMode) {
        m_observedMode = observed;
        Q_EMIT observedModeChanged();
    }
    // With no filter both fields stay empty, unlike the observed mode above. Switching on a filter
    // whose mode is everything therefore still differs from the baseline, though the mode shown
    // stays the same.
    if (!applied)
        return {};
    return {applied->mode, applied->label};
}

void FocusSelfCheck::tick()
{
    if (m_state != State::running)
        return;
    // The last second ends the run instead of showing 0: from 75, 74 ticks count down to 1 and the
    // 75th fails it.
    if (m_secondsLeft <= 1) {
        finish(State::failed);
        return;
    }
    setState(State::running, m_secondsLeft - 1);
    m_ticker = m_prefs->inputs().scheduler->schedule(kTick, [this] { tick(); });
}

void FocusSelfCheck::poll()
{
    const Filter now = read();
    if (m_state != State::running)
        return;
    if (m_baseline && now == *m_baseline) {
        m_poller = m_prefs->inputs().scheduler->schedule(kPollInterval, [this] { poll(); });
        return;
    }
    finish(State::passedPull);
}

void FocusSelfCheck::setState(State state, int secondsLeft)
{
    // A tick keeps the state but changes the seconds, so both are compared; otherwise the
    // countdown text would stand still.
    if (state == m_state && secondsLeft == m_secondsLeft)
        return;
    m_state = state;
    m_secondsLeft = secondsLeft;
    Q_EMIT stateChanged();
}

} // namespace brevane

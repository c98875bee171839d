#pragma once

#include "app/cards/focus_filter.h"
#include "platform/notifications/notification_center.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace brevane {

class PreferencesModel;
class ScheduledWork;

// A guided test of both ways the Focus filter reaches Brevane: the person flips
// a Focus within 75 s while the check watches for the filter's announcement
// ("BrevaneFocusFilterChanged", the push) and reads the applied filter every
// 3 s (the pull the shell also polls). The first to see a change decides: the
// push passes at once, a pull that finds a filter other than the one applied at
// the start passes with a delay, and nothing within 75 s fails. It changes no
// setting and never touches the triage mode.
//
// Made by the Triage pane's card for as long as the card lives, so leaving the
// pane ends a run with it. Main thread only.
class FocusSelfCheck : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/prefs/preferences_model.h")
    // Where the clock, the notifications and the filter reading come from; set once.
    Q_PROPERTY(PreferencesModel *prefs READ prefs WRITE setPrefs NOTIFY prefsChanged FINAL)
    // "idle", "running", "passedPush", "passedPull" or "failed".
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged FINAL)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY stateChanged FINAL)
    // The mode of the filter applied at the last poll ("everything" with none);
    // "" before the first poll ever.
    Q_PROPERTY(QString observedMode READ observedModeRawValue NOTIFY observedModeChanged FINAL)
    // What the running check asks of the person, with the seconds left.
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY stateChanged FINAL)
    // "Brevane currently sees: " and the observed mode's title; "" before the first poll.
    Q_PROPERTY(QString seesText READ seesText NOTIFY observedModeChanged FINAL)

public:
    enum class State { running, idle, passedPush, passedPull, failed };

    static constexpr int kRunSeconds = 75;
    static constexpr double kTick = 1.0;
    static constexpr double kPollInterval = 3.0;

    explicit FocusSelfCheck(QObject *parent = nullptr);
    ~FocusSelfCheck() override;
    Q_DISABLE_COPY_MOVE(FocusSelfCheck)

    [[nodiscard]] PreferencesModel *prefs() const { return m_prefs; }
    void setPrefs(PreferencesModel *prefs);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] QString stateName() const;
    [[nodiscard]] int secondsLeft() const { return m_secondsLeft; }
    [[nodiscard]] std::optional<TriageMode> observedMode() const { return m_observedMode; }
    [[nodiscard]] QString observedModeRawValue() const;
    [[nodiscard]] QString countdownText() const;
    [[nodiscard]] QString seesText() const;

    // Begins a run from any state, ending one under way first.
    Q_INVOKABLE void start();
    // "Stop": ends the run and goes back to idle.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void prefsChanged();
    void stateChanged();
    void observedModeChanged();

private:
    struct Filter
    {
        std::optional<TriageMode> mode;
        std::optional<QString> label;
        bool operator==(const Filter &) const = default;
    };

    // Ends the run's watching: the observer, the countdown and the poll.
    void stop();
    void finish(State verdict);
    [[nodiscard]] Filter read();
    void tick();
    void poll();
    void setState(State state, int secondsLeft = 0);

    QPointer<PreferencesModel> m_prefs;
    State m_state = State::idle;
    int m_secondsLeft = 0;
    std::optional<TriageMode> m_observedMode;
    std::optional<Filter> m_baseline;
    ObservationToken m_observer;
    std::unique_ptr<ScheduledWork> m_ticker;
    std::unique_ptr<ScheduledWork> m_poller;
};

} // namespace brevane

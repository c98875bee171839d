#pragma once

#include "core/cards/triage_mode_app_enum.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace brevane {

class FocusFilterBusObject;

// The Focus filter on Linux: a session D-Bus service of ours through which the desktop, or a script
// bound to a do-not-disturb switch, applies the filter of the Focus that turned on and clears it when
// the Focus turns off. The running application owns one, keeps the applied filter in memory and
// answers what is applied.
//
//   service "com.brevane.FocusFilter", object "/com/brevane/FocusFilter",
//   interface "com.brevane.FocusFilter1":
//     Apply(s mode, s label)   mode is one of "everything", "triage", "vipOnly", "silent"; any other
//                              is refused with "com.brevane.FocusFilter.Error.InvalidMode"; a label
//                              longer than a Focus name (FocusLabel::maxLength characters) is
//                              refused with "com.brevane.FocusFilter.Error.InvalidLabel"
//     Clear()                  no filter is applied any more; takes effect at once
//     Current() -> (b applied, s mode, s label)   mode and label are "" when nothing is applied
//     signal Changed(b applied, s mode, s label)  whenever the applied filter changes
//
// Who may call is left to the session bus, which admits only the user's own processes.
//
// Lives on the main thread: bus calls arrive there, so the perform hook runs there too.
class FocusFilterService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kServiceName = "com.brevane.FocusFilter";
    static constexpr const char *kObjectPath = "/com/brevane/FocusFilter";
    static constexpr const char *kInterfaceName = "com.brevane.FocusFilter1";
    static constexpr const char *kInvalidModeError = "com.brevane.FocusFilter.Error.InvalidMode";
    static constexpr const char *kInvalidLabelError = "com.brevane.FocusFilter.Error.InvalidLabel";

    struct Applied
    {
        TriageModeAppEnum mode = TriageModeAppEnum::everything;
        QString label;
        bool operator==(const Applied &) const = default;
    };

    // Runs the filter's action for an applied filter (the shell passes the Focus filter's perform).
    using Perform = std::function<void(TriageModeAppEnum mode, const QString &label)>;

    // `connection` is where start() registers the service: the session bus in the application.
    explicit FocusFilterService(Perform perform,
        const QDBusConnection &connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~FocusFilterService() override;
    Q_DISABLE_COPY_MOVE(FocusFilterService)

    // Publishes the object and takes the service name. False, with nothing left registered, when the
    // bus is not there or the name belongs to someone else (another running copy); logged.
    [[nodiscard]] bool start();
    // Gives the name and the object back. False when the name could not be released (or was not
    // held); the applied filter is kept either way.
    bool stop();
    [[nodiscard]] bool isStarted() const { return m_started; }

    // What Apply and Clear do, for callers in the process. apply() always runs the perform hook, also
    // for the filter already applied, as the desktop may repeat itself when a Focus is re-entered.
    void apply(TriageModeAppEnum mode, const QString &label);
    void clear();
    [[nodiscard]] std::optional<Applied> current() const { return m_applied; }

Q_SIGNALS:
    // The applied filter changed; `mode` and `label` are "" when none is applied.
    void changed(bool applied, const QString &mode, const QString &label);
    // Every Clear: the desktop says the Focus ended, also when nothing was applied here (after a
    // restart, say), so whoever follows the filter can act on it at once.
    void cleared();

private:
    Perform m_perform;
    QDBusConnection m_connection;
    FocusFilterBusObject *m_busObject = nullptr;
    std::optional<Applied> m_applied;
    bool m_started = false;
};

} // namespace brevane

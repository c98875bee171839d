#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brevane {

class UserDefaults;

// The settings of update checking that Preferences shows. There is no update
// service on Linux (the distribution's package manager brings new versions),
// so the updater keeps its switch and the date of the last check and checks
// nothing itself.
class Updater : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the updater")
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
            setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged FINAL)
    Q_PROPERTY(
        QDateTime lastUpdateCheckDate READ lastUpdateCheckDateValue NOTIFY lastUpdateCheckDateChanged FINAL)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates CONSTANT FINAL)

public:
    static constexpr char kAutomaticKey[] = "automaticallyChecksForUpdates";
    static constexpr char kLastCheckKey[] = "lastUpdateCheckDate";

    explicit Updater(UserDefaults &defaults, QObject *parent = nullptr);
    ~Updater() override;
    Q_DISABLE_COPY_MOVE(Updater)

    [[nodiscard]] bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);
    [[nodiscard]] std::optional<QDateTime> lastUpdateCheckDate() const;
    [[nodiscard]] QDateTime lastUpdateCheckDateValue() const
    {
        return lastUpdateCheckDate().value_or(QDateTime());
    }
    // Always false here: no update service answers.
    [[nodiscard]] bool canCheckForUpdates() const { return false; }

    // A user-initiated check. Nothing can be checked here, so it records no
    // check date (the status line would claim a check that never happened)
    // and says, in the log, that updates come from the package manager.
    void checkForUpdates();

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged();
    void lastUpdateCheckDateChanged();

private:
    UserDefaults &m_defaults;
};

// Made once at start-up with its updater started at once; the status menu's
// "Check for Updates…" item targets checkForUpdates().
class UpdaterController : public QObject
{
    Q_OBJECT

public:
    explicit UpdaterController(UserDefaults &defaults, QObject *parent = nullptr);
    ~UpdaterController() override;
    Q_DISABLE_COPY_MOVE(UpdaterController)

    [[nodiscard]] Updater &updater() { return m_updater; }
    [[nodiscard]] bool started() const { return m_started; }

    Q_INVOKABLE void checkForUpdates();

private:
    Updater m_updater;
    bool m_started = false;
};

} // namespace brevane

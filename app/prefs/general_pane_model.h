#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brevane {

class PreferencesModel;

// What the General pane shows beside the settings it binds: starting at login
// as the login services report it (read afresh after every change, since the
// services signal nothing), one style picker per connected display, the help
// of the opening mode, and the update status line. Held by the Preferences
// state; main thread only.
class GeneralPaneModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences state owns the General pane's model")
    Q_PROPERTY(bool launchAtLoginAvailable READ launchAtLoginAvailable CONSTANT FINAL)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY loginChanged FINAL)
    Q_PROPERTY(bool loginItemUnsupervised READ loginItemUnsupervised NOTIFY loginChanged FINAL)
    // What starts Brevane at login here: the systemd user unit, or the autostart entry where no
    // systemd user manager answers.
    Q_PROPERTY(QString startupNote READ startupNote NOTIFY loginChanged FINAL)
    // key, label, style (raw), one per connected screen in the system's order.
    Q_PROPERTY(QVariantList displays READ displays NOTIFY displaysChanged FINAL)
    Q_PROPERTY(bool peekApplies READ peekApplies NOTIFY openingChanged FINAL)
    Q_PROPERTY(QString openModeHelp READ openModeHelp NOTIFY openingChanged FINAL)
    Q_PROPERTY(QString delayText READ delayText NOTIFY openingChanged FINAL)
    Q_PROPERTY(QString delayAccessibleValue READ delayAccessibleValue NOTIFY openingChanged FINAL)
    Q_PROPERTY(QString keepHistoryNote READ keepHistoryNote CONSTANT FINAL)
    Q_PROPERTY(QString updateStatusLine READ updateStatusLine NOTIFY updateStatusChanged FINAL)
    // Whether this desktop can keep Brevane out of captures at all.
    Q_PROPERTY(bool hideFromCaptureAvailable READ hideFromCaptureAvailable CONSTANT FINAL)
    // Whether an update service answers; without one updates come through the package manager.
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates CONSTANT FINAL)

public:
    explicit GeneralPaneModel(PreferencesModel &prefs, QObject *parent = nullptr);
    ~GeneralPaneModel() override;
    Q_DISABLE_COPY_MOVE(GeneralPaneModel)

    [[nodiscard]] bool launchAtLoginAvailable() const;
    // On when the unit or, failing that, the autostart entry is on.
    [[nodiscard]] bool launchAtLogin() const;
    void setLaunchAtLogin(bool enabled);
    // Started at login by the autostart entry alone although a systemd user manager answers, so that
    // switching off and on again installs the unit that restarts a crash.
    [[nodiscard]] bool loginItemUnsupervised() const;
    [[nodiscard]] QString startupNote() const;

    [[nodiscard]] QVariantList displays() const;
    Q_INVOKABLE void setDisplayStyle(const QString &key, const QString &style);

    [[nodiscard]] bool peekApplies() const;
    [[nodiscard]] QString openModeHelp() const;
    [[nodiscard]] QString delayText() const;
    [[nodiscard]] QString delayAccessibleValue() const;
    [[nodiscard]] static QString keepHistoryNote();
    [[nodiscard]] QString updateStatusLine() const;
    [[nodiscard]] static bool hideFromCaptureAvailable();
    [[nodiscard]] bool canCheckForUpdates() const;

    // The updater's own check.
    Q_INVOKABLE void checkForUpdates() const;

Q_SIGNALS:
    void loginChanged();
    void displaysChanged();
    void openingChanged();
    void updateStatusChanged();

private:
    PreferencesModel &m_prefs;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace brevane

#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brevane {

class Clipboard;
class MirrorVipEditor;
class SettingsModel;
class UserDefaults;

// What the Triage pane shows beside the settings it binds: the live mode's
// texts and who set it, one icon row per known Focus with its picker, the
// Focus set-up steps, and the editor of the mirror's VIP names. The pane never
// sets the triage mode. Held by the Preferences state; main thread only.
class TriagePaneModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences state owns the Triage pane's model")
    Q_MOC_INCLUDE("app/prefs/mirror_vip_editor.h")
    Q_PROPERTY(QString modeSourceLine READ modeSourceLine NOTIFY sourceChanged FINAL)
    // label, subtitle, pick ("" for automatic), automaticSymbol, accessibleLabel.
    Q_PROPERTY(QVariantList iconRows READ iconRows NOTIFY iconRowsChanged FINAL)
    // The picker's options after "Automatic": symbol and name.
    Q_PROPERTY(QVariantList iconChoices READ iconChoices CONSTANT FINAL)
    // The four modes in menu order: value (raw), title, description.
    Q_PROPERTY(QVariantList modes READ modes CONSTANT FINAL)
    Q_PROPERTY(QString focusSetupSteps READ focusSetupSteps CONSTANT FINAL)
    Q_PROPERTY(MirrorVipEditor *mirrorEditor READ mirrorEditor CONSTANT FINAL)

public:
    TriagePaneModel(
        SettingsModel &settings, UserDefaults &defaults, Clipboard &clipboard, QObject *parent = nullptr);
    ~TriagePaneModel() override;
    Q_DISABLE_COPY_MOVE(TriagePaneModel)

    [[nodiscard]] QString modeSourceLine() const;
    [[nodiscard]] QVariantList iconRows() const;
    [[nodiscard]] static QVariantList iconChoices();
    [[nodiscard]] static QVariantList modes();
    [[nodiscard]] static QString focusSetupSteps();
    [[nodiscard]] MirrorVipEditor *mirrorEditor() const { return m_mirrorEditor.get(); }

    // A mode's title and description by raw value ("" for an unknown one).
    [[nodiscard]] Q_INVOKABLE static QString modeTitle(const QString &mode);
    [[nodiscard]] Q_INVOKABLE static QString modeDescription(const QString &mode);
    // The explorer's note for the picked mode ("" for none) and the live one.
    [[nodiscard]] Q_INVOKABLE static QString explorerNote(const QString &picked, const QString &live);
    [[nodiscard]] Q_INVOKABLE static bool mirrorStatusIsOn(const QString &status);
    // Read afresh each time the Focus card is built; nothing observes it.
    [[nodiscard]] Q_INVOKABLE bool hasUsedFocusFilter() const;

    // The icon picker of a Focus: stores `symbol` for it, or removes its pick for "".
    Q_INVOKABLE void setFocusIcon(const QString &label, const QString &symbol);
    // Puts the bus call that applies a filter on the clipboard.
    Q_INVOKABLE void copyFocusCommand();
    // Puts the bus call that clears the filter (the Focus ended) on the clipboard.
    Q_INVOKABLE void copyEndFocusCommand();

Q_SIGNALS:
    void sourceChanged();
    void iconRowsChanged();

private:
    SettingsModel &m_settings;
    UserDefaults &m_defaults;
    Clipboard &m_clipboard;
    std::unique_ptr<MirrorVipEditor> m_mirrorEditor;
};

} // namespace brevane

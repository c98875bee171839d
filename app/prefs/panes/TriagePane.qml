import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// What gets through and who decides: the live mode and who set it, a preview
// of the four modes, the mirror of other apps with its VIP names, how a Focus
// drives Brevane, the status icon per Focus, and the Focus self-check. Nothing
// here sets the mode.
SettingsPage {
    id: root

    required property PreferencesModel prefs
    readonly property SettingsModel settings: prefs.settings
    readonly property TriagePaneModel triage: prefs.triage
    readonly property bool dark: appearance.window.hslLightness < 0.5

    title: prefs.page.title
    subtitle: prefs.page.subtitle
    symbol: prefs.page.symbol
    tintName: prefs.page.tint

    SystemPalette {
        id: appearance
    }

    SettingsSection {
        objectName: "rightNowCard"
        label: "Right now"
        symbol: "line.3.horizontal.decrease"
        tintName: "purple"

        Text {
            objectName: "modeTitle"
            Layout.fillWidth: true
            text: root.triage.modeTitle(root.settings.mode)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: appearance.windowText
        }
        SettingsNote {
            objectName: "modeDescription"
            text: root.triage.modeDescription(root.settings.mode)
        }
        SettingsNote {
            objectName: "modeSource"
            text: root.triage.modeSourceLine
        }
    }

    SettingsSection {
        objectName: "previewCard"
        label: "Preview the four settings"
        symbol: "eye.fill"
        tintName: "blue"

        TriageModeExplorer {
            triage: root.triage
            current: root.settings.mode
        }
    }

    SettingsSection {
        objectName: "otherAppsCard"
        label: "Other apps"
        symbol: "app.badge.fill"
        tintName: "orange"

        SettingsToggle {
            objectName: "mirrorNotifications"
            text: "Bring VIPs and codes through from every app"
            checked: root.settings.mirrorNotifications
            onToggled: on => root.settings.mirrorNotifications = on
        }
        Text {
            objectName: "mirrorStatus"
            Layout.fillWidth: true
            visible: root.settings.mirrorStatus.length > 0
            text: root.settings.mirrorStatus
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            font.weight: Font.Medium
            color: root.triage.mirrorStatusIsOn(root.settings.mirrorStatus) ? SettingsKit.named("green", root.dark)
                : Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
        }
        SettingsNote {
            text: "Brings through the same things as Messages: the people below writing in Slack, WhatsApp, Teams, Zoom, Signal, Telegram or Discord, codes from any app, and urgent messages from strangers. Nothing is kept or sent."
        }
        SettingsNote {
            text: "Your desktop still shows its own banners unless do not disturb silences that app; Brevane sees the notification either way."
        }
        MirrorVipsEditor {
            editor: root.triage.mirrorEditor
            announcer: root.prefs
            Component.onCompleted: root.triage.mirrorEditor.load()
        }
    }

    SettingsSection {
        id: focusCard
        objectName: "focusFilterCard"
        label: "Follow your Focus shortcuts"
        symbol: "moon.fill"
        tintName: "indigo"

        readonly property bool collapsible: root.triage.hasUsedFocusFilter()

        ColumnLayout {
            visible: focusCard.collapsible
            Layout.fillWidth: true
            spacing: 4
            ToolButton {
                id: disclosure
                objectName: "focusStepsDisclosure"
                checkable: true
                checked: false
                text: (checked ? "▾ " : "▸ ") + "How to add Brevane to another Focus"
                font.pixelSize: 11
            }
            TextEdit {
                objectName: "focusStepsCollapsed"
                visible: disclosure.checked
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                text: root.triage.focusSetupSteps
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.pixelSize: 11
                color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
            }
        }
        TextEdit {
            objectName: "focusSteps"
            visible: !focusCard.collapsible
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            text: root.triage.focusSetupSteps
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pixelSize: 11
            color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
        }
        Row {
            spacing: 8
            CopyFocusCommandButton {
                triage: root.triage
            }
            CopyFocusCommandButton {
                triage: root.triage
                ending: true
            }
        }
    }

    SettingsSection {
        objectName: "focusIconsCard"
        label: "Tray icon for each Focus"
        symbol: "menubar.rectangle"
        tintName: "blue"

        SettingsNote {
            objectName: "focusIconsEmpty"
            visible: root.triage.iconRows.length === 0
            text: "Each Focus appears here the first time it turns on with a Brevane filter. Its icon comes from its name until you pick one."
        }
        Repeater {
            model: root.triage.iconRows
            delegate: SettingsRow {
                required property var modelData
                objectName: "focusIconRow_" + modelData.label
                title: modelData.label
                subtitle: modelData.subtitle

                SettingsPicker {
                    objectName: "focusIconPicker"
                    labelHidden: true
                    text: modelData.accessibleLabel
                    options: [{
                            "text": "Automatic",
                            "value": "",
                            "symbol": modelData.automaticSymbol
                        }].concat(root.triage.iconChoices.map(choice => ({
                                    "text": choice.name,
                                    "value": choice.symbol,
                                    "symbol": choice.symbol
                                })))
                    value: modelData.pick
                    onPicked: symbol => root.triage.setFocusIcon(modelData.label, symbol)
                }
            }
        }
        SettingsNote {
            visible: root.triage.iconRows.length > 0
            text: "Brevane guesses each icon from the Focus name, because the desktop doesn't tell it the real one. Your pick wins."
        }
    }

    SettingsSection {
        objectName: "connectionCard"
        label: "Check the connection"
        symbol: "stethoscope"
        tintName: "teal"

        FocusSelfCheckSection {
            prefs: root.prefs
        }
    }
}

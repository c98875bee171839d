import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// Where cards show, which kinds exist and sound, and when the battery warns.
// Every control writes its setting at once; the preview buttons ask the shell
// for sample battery cards and work with battery alerts off.
SettingsPage {
    id: root

    required property PreferencesModel prefs
    readonly property SettingsModel settings: prefs.settings
    readonly property real indent: 18

    title: prefs.page.title
    subtitle: prefs.page.subtitle
    symbol: prefs.page.symbol
    tintName: prefs.page.tint

    SettingsSection {
        objectName: "arrivalCard"
        label: "When a card arrives"
        symbol: "rectangle.center.inset.filled"
        tintName: "red"

        SettingsToggle {
            objectName: "showCardsInNotch"
            text: "Show cards in the notch"
            checked: root.settings.showCardsInNotch
            onToggled: on => root.settings.showCardsInNotch = on
        }
        SettingsToggle {
            objectName: "showCardsInCenter"
            text: "Show cards in the center of the screen"
            checked: root.settings.showCardsInCenter
            onToggled: on => root.settings.showCardsInCenter = on
        }
        SettingsNote {
            text: "With both on, each card shows in both places. With both off, cards go only to Recent Notifications."
        }
        SettingsToggle {
            objectName: "edgeFlash"
            text: "Flash the screen edges"
            checked: root.settings.edgeFlash
            onToggled: on => root.settings.edgeFlash = on
        }
        SettingsNote {
            text: "A pulse around the screen: red for VIP texts, VIP email and critical battery, orange for a battery warning, green for fully charged."
        }
    }

    SettingsSection {
        objectName: "cardKindsCard"
        label: "Cards"
        symbol: "rectangle.stack.fill"
        tintName: "red"

        SettingsToggle {
            objectName: "meetingAlerts"
            text: "Meeting join cards"
            checked: root.settings.meetingAlerts
            onToggled: on => root.settings.meetingAlerts = on
        }
        SettingsNote {
            text: "A Join card when a meeting with a Zoom, Meet, or Teams link is starting. Uses your calendar."
        }
        SettingsToggle {
            objectName: "showOTP"
            text: "Verification code cards"
            checked: root.settings.showOTP
            onToggled: on => root.settings.showOTP = on
        }
        SettingsToggle {
            objectName: "autoCopyOTP"
            text: "Auto-copy codes to clipboard"
            indent: root.indent
            enabled: root.settings.showOTP
            checked: root.settings.autoCopyOTP
            onToggled: on => root.settings.autoCopyOTP = on
        }
        SettingsNote {
            indent: root.indent
            text: "Off by default: any sender can trigger a code, and auto-copy replaces what you'd copied. Every code card has a Copy button."
        }
    }

    SettingsSection {
        objectName: "soundsCard"
        label: "Sounds"
        symbol: "speaker.wave.2.fill"
        tintName: "red"

        SettingsToggle {
            objectName: "cardSounds"
            text: "Play a sound"
            checked: root.settings.cardSounds
            onToggled: on => root.settings.cardSounds = on
        }
        SettingsNote {
            text: "Each kind of card has its own sound. Held cards stay silent, and so do automation posts, except a coding agent's."
        }
        // Removed, not dimmed, while the master is off; the values stay stored.
        Loader {
            objectName: "soundToggles"
            Layout.fillWidth: true
            Layout.leftMargin: root.indent
            active: root.settings.cardSounds
            visible: active
            sourceComponent: ColumnLayout {
                spacing: 8
                SettingsToggle {
                    objectName: "soundVIP"
                    text: "VIP texts and email"
                    checked: root.settings.soundVIP
                    onToggled: on => root.settings.soundVIP = on
                }
                SettingsToggle {
                    objectName: "soundUrgent"
                    text: "Urgent messages from strangers"
                    checked: root.settings.soundUrgent
                    onToggled: on => root.settings.soundUrgent = on
                }
                SettingsToggle {
                    objectName: "soundMeeting"
                    text: "Meeting join"
                    checked: root.settings.soundMeeting
                    onToggled: on => root.settings.soundMeeting = on
                }
                SettingsToggle {
                    objectName: "soundOTP"
                    text: "Verification codes"
                    checked: root.settings.soundOTP
                    onToggled: on => root.settings.soundOTP = on
                }
                SettingsNote {
                    objectName: "soundOTPNote"
                    text: "Off by default: you asked for the code, so you're usually already looking."
                }
                SettingsToggle {
                    objectName: "soundAgent"
                    text: "Coding agents done or waiting on you"
                    checked: root.settings.soundAgent
                    onToggled: on => root.settings.soundAgent = on
                }
                SettingsToggle {
                    objectName: "soundTimer"
                    text: "Timer: a block or break ends"
                    checked: root.settings.soundTimer
                    onToggled: on => root.settings.soundTimer = on
                }
            }
        }
    }

    SettingsSection {
        objectName: "batteryAlertsCard"
        label: "Battery alerts"
        symbol: "battery.25"
        tintName: "green"

        SettingsToggle {
            objectName: "batteryAlerts"
            text: "Low battery alerts"
            checked: root.settings.batteryAlerts
            onToggled: on => root.settings.batteryAlerts = on
        }
        SettingsPicker {
            objectName: "batteryWarnLevel"
            text: "Warn at"
            enabled: root.settings.batteryAlerts
            options: [10, 15, 20, 25].map(level => ({
                        "text": level + "%",
                        "value": level
                    }))
            value: root.settings.batteryWarnLevel
            onPicked: level => root.settings.batteryWarnLevel = level
        }
        SettingsPicker {
            objectName: "batteryCriticalLevel"
            text: "Critical at"
            enabled: root.settings.batteryAlerts
            options: [3, 5, 8, 10].map(level => ({
                        "text": level + "%",
                        "value": level
                    }))
            value: root.settings.batteryCriticalLevel
            onPicked: level => root.settings.batteryCriticalLevel = level
        }
        SettingsToggle {
            objectName: "batteryFullAlert"
            text: "Fully charged alert"
            enabled: root.settings.batteryAlerts
            checked: root.settings.batteryFullAlert
            onToggled: on => root.settings.batteryFullAlert = on
        }
        SettingsPicker {
            objectName: "batteryTempAlert"
            text: "Temperature alert"
            enabled: root.settings.batteryAlerts
            options: [{
                    "text": "Off",
                    "value": 0
                }, {
                    "text": "40°C",
                    "value": 40
                }, {
                    "text": "45°C",
                    "value": 45
                }]
            value: root.settings.batteryTempAlert
            onPicked: degrees => root.settings.batteryTempAlert = degrees
        }
        RowLayout {
            objectName: "batteryPreviewRow"
            spacing: 8
            Layout.fillWidth: true
            SettingsNote {
                Layout.fillWidth: false
                text: "See them in your notch:"
            }
            Repeater {
                model: [{
                        "text": "Warning",
                        "kind": "warn"
                    }, {
                        "text": "Critical",
                        "kind": "critical"
                    }, {
                        "text": "Charged",
                        "kind": "full"
                    }, {
                        "text": "Health",
                        "kind": "health"
                    }, {
                        "text": "Hot",
                        "kind": "hot"
                    }]
                delegate: Button {
                    required property var modelData
                    objectName: "preview_" + modelData.kind
                    text: modelData.text
                    font.pixelSize: 11
                    onClicked: root.prefs.previewBatteryCard(modelData.kind)
                }
            }
        }
        SettingsNote {
            text: "A warning comes and goes; a critical card stays until you deal with it. Only \"Nothing gets through\" holds them, and each fires once per charge cycle."
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The application as a whole: starting at login, the status icon, each
// display's resting notch, how the pointer opens the panel, privacy, and
// update checks. Every control writes through its owner at once.
SettingsPage {
    id: root

    required property PreferencesModel prefs
    readonly property SettingsModel settings: prefs.settings
    readonly property GeneralPaneModel general: prefs.general

    title: prefs.page.title
    subtitle: prefs.page.subtitle
    symbol: prefs.page.symbol
    tintName: prefs.page.tint

    // A section asked for (the tray's "Check for Updates…" asks for the updates) is brought into view.
    function takeRequest() {
        const section = prefs.takeRequestedSection();
        if (section !== "") {
            revealedSection = "";
            revealedSection = section;
        }
    }
    Component.onCompleted: takeRequest()
    Connections {
        target: root.prefs
        function onRequestedSectionChanged() {
            root.takeRequest();
        }
    }

    SettingsSection {
        objectName: "startupCard"
        label: "Startup"
        symbol: "power"
        tintName: "green"

        SettingsToggle {
            objectName: "launchAtLogin"
            text: "Launch Brevane at login"
            enabled: root.general.launchAtLoginAvailable
            checked: root.general.launchAtLogin
            onToggled: on => root.general.launchAtLogin = on
        }
        SettingsNote {
            objectName: "startupNote"
            text: root.general.startupNote
        }
        StatusLine {
            objectName: "unsupervisedLine"
            Layout.fillWidth: true
            visible: root.general.loginItemUnsupervised
            status: "missing"
            text: "Started at login, but not supervised: if Brevane crashes it will stay closed. Switch the toggle off and on to repair it."
        }
    }

    SettingsSection {
        objectName: "menuBarCard"
        label: "Tray"
        symbol: "menubar.rectangle"
        tintName: "blue"

        SettingsPicker {
            objectName: "menuBarIcon"
            text: "Tray icon"
            options: [{
                    "text": "Signal mark",
                    "value": "signal"
                }, {
                    "text": "Dot",
                    "value": "dot"
                }, {
                    "text": "Hidden",
                    "value": "hidden"
                }]
            value: root.settings.menuBarIcon
            onPicked: style => root.settings.menuBarIcon = style
        }
        SettingsNote {
            text: "Hidden keeps Brevane running with no tray icon. To bring this window back, run this command:"
        }
        // A command to type or paste: set in a fixed-width face, and selectable.
        TextEdit {
            objectName: "preferencesCommand"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            text: "xdg-open brevane://preferences"
            font.family: "monospace"
            font.pixelSize: 11
            color: appearance.windowText
        }
    }

    SettingsSection {
        objectName: "displaysCard"
        label: "Displays"
        symbol: "display"
        tintName: "purple"

        Repeater {
            model: root.general.displays
            delegate: SettingsPicker {
                required property var modelData
                objectName: "display_" + modelData.name
                text: modelData.label
                options: [{
                        "text": "Quiet",
                        "value": "quiet"
                    }, {
                        "text": "Tab",
                        "value": "tab"
                    }, {
                        "text": "Off",
                        "value": "off"
                    }]
                value: modelData.style
                onPicked: style => root.general.setDisplayStyle(modelData.name, style)
            }
        }
        SettingsNote {
            text: "Quiet shows nothing until you hover, a card lands or you drag a file up; Tab keeps a small marker, and Off ignores this display."
        }
        SettingsNote {
            objectName: "waylandPointerNote"
            text: "On a Wayland desktop Brevane feels the pointer only over what it draws and over X11 apps' windows: to open a Quiet display's panel by pointing anywhere, choose Tab and point at its marker."
        }
    }

    SettingsSection {
        objectName: "openingCard"
        label: "Opening the notch"
        symbol: "cursorarrow.rays"
        tintName: "orange"

        SettingsSegments {
            objectName: "openMode"
            text: "Open the panel"
            options: [{
                    "text": "On hover",
                    "value": "hover"
                }, {
                    "text": "After a pause",
                    "value": "delay"
                }, {
                    "text": "On click",
                    "value": "click"
                }]
            value: root.settings.openMode
            onPicked: mode => root.settings.openMode = mode
        }
        RowLayout {
            objectName: "pauseRow"
            visible: root.settings.openMode === "delay"
            spacing: 10
            Layout.fillWidth: true
            Text {
                text: "Pause"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: appearance.windowText
            }
            Slider {
                objectName: "pauseSlider"
                Layout.fillWidth: true
                from: 0.1
                to: 1.5
                stepSize: 0.05
                snapMode: Slider.SnapAlways
                value: root.settings.hoverDelay
                Accessible.name: "Pause"
                Accessible.description: root.general.delayAccessibleValue
                onMoved: root.settings.hoverDelay = value
            }
            Text {
                objectName: "pauseValue"
                text: root.general.delayText
                textFormat: Text.PlainText
                font.pixelSize: 11
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 48
                color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
            }
        }
        SettingsToggle {
            objectName: "peekNowPlaying"
            visible: root.general.peekApplies
            text: "Peek at what's playing while you wait"
            checked: root.settings.peekNowPlaying
            onToggled: on => root.settings.peekNowPlaying = on
        }
        SettingsNote {
            objectName: "openModeHelp"
            text: root.general.openModeHelp
        }
    }

    SettingsSection {
        objectName: "privacyCard"
        label: "Privacy"
        symbol: "hand.raised.fill"
        tintName: "teal"

        // Where nothing can be hidden the switch is shown off and disabled, and says why.
        SettingsToggle {
            objectName: "hideFromCapture"
            text: "Hide Brevane from screen sharing and recordings"
            enabled: root.general.hideFromCaptureAvailable
            checked: root.general.hideFromCaptureAvailable && root.settings.hideFromCapture
            onToggled: on => root.settings.hideFromCapture = on
        }
        SettingsNote {
            objectName: "hideFromCaptureNote"
            text: root.general.hideFromCaptureAvailable ? "Screen sharing, recordings and screenshots leave out everything Brevane draws, while you still see it. Turn this off to capture Brevane itself." : "This desktop can't hide windows from screen capture: screen sharing, recordings and screenshots show everything Brevane draws."
        }
        // Offered only where the build can send a report somewhere.
        SettingsToggle {
            objectName: "sendCrashReports"
            visible: root.prefs.crashReportsAvailable
            text: "Send anonymous crash reports"
            checked: root.settings.sendCrashReports
            onToggled: on => root.settings.sendCrashReports = on
        }
        SettingsNote {
            objectName: "sendCrashReportsNote"
            visible: root.prefs.crashReportsAvailable
            text: "Off unless you turn it on. Sends a technical report when Brevane crashes, never what's in your messages or contacts."
        }
        SettingsToggle {
            objectName: "keepHistory"
            text: "Remember recent notifications"
            checked: root.settings.keepHistory
            onToggled: on => root.settings.keepHistory = on
        }
        SettingsNote {
            text: root.general.keepHistoryNote
        }
    }

    SettingsSection {
        objectName: "updatesCard"
        label: "Updates"
        symbol: "arrow.down.circle.fill"
        tintName: "indigo"

        // Without an update service the switch and the button are shown disabled and the
        // note says where updates come from instead.
        SettingsToggle {
            objectName: "automaticUpdates"
            text: "Check for updates automatically"
            enabled: root.general.canCheckForUpdates
            checked: root.general.canCheckForUpdates && root.prefs.updater.automaticallyChecksForUpdates
            onToggled: on => root.prefs.updater.automaticallyChecksForUpdates = on
        }
        SettingsNote {
            objectName: "updatesNote"
            text: root.general.canCheckForUpdates ? "Checks once a day and tells you when there's one. Nothing downloads or installs on its own." : "Brevane's updates come through your package manager with the rest of the system. Brevane itself checks nothing and never downloads or installs anything."
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            SettingsNote {
                objectName: "updateStatusLine"
                text: root.general.updateStatusLine
            }
            Button {
                objectName: "checkNow"
                text: "Check Now"
                enabled: root.general.canCheckForUpdates
                onClicked: root.general.checkForUpdates()
            }
        }
    }

    SystemPalette {
        id: appearance
    }
}

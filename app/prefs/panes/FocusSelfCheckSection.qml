import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The "Check the connection" card: the Focus self-check's button, its
// countdown with what Brevane currently sees, and its three verdicts with
// their advice. The check lives as long as this card.
ColumnLayout {
    id: root

    required property PreferencesModel prefs
    readonly property bool dark: appearance.window.hslLightness < 0.5

    spacing: 8
    Layout.fillWidth: true

    SystemPalette {
        id: appearance
    }

    FocusSelfCheck {
        id: check
        objectName: "focusSelfCheck"
        prefs: root.prefs
    }

    // Idle.
    ColumnLayout {
        visible: check.state === "idle"
        spacing: 8
        Layout.fillWidth: true
        Button {
            objectName: "selfCheckStart"
            text: "Test my Focus setup"
            onClicked: check.start()
        }
        SettingsNote {
            text: "Brevane asks you to flip a Focus and watches whether the change arrives. Run it after you change a Focus shortcut, or whenever the tray menu seems out of step with your Focus."
        }
    }

    // Running.
    ColumnLayout {
        visible: check.state === "running"
        spacing: 8
        Layout.fillWidth: true
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            BusyIndicator {
                running: check.state === "running"
                implicitWidth: 16
                implicitHeight: 16
            }
            Text {
                objectName: "selfCheckCountdown"
                Layout.fillWidth: true
                text: check.countdownText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: appearance.windowText
            }
        }
        Text {
            objectName: "selfCheckSees"
            visible: check.seesText.length > 0
            text: check.seesText
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
        }
        Button {
            objectName: "selfCheckStop"
            text: "Stop"
            onClicked: check.cancel()
        }
    }

    // A verdict.
    ColumnLayout {
        visible: check.state === "passedPush" || check.state === "passedPull" || check.state === "failed"
        spacing: 8
        Layout.fillWidth: true

        RowLayout {
            spacing: 6
            Layout.fillWidth: true
            CardSymbol {
                name: check.state === "passedPush" ? "checkmark.circle.fill" : check.state === "passedPull"
                    ? "checkmark.circle.badge.questionmark" : "exclamationmark.triangle.fill"
                size: 12
                tint: SettingsKit.named(check.state === "passedPush" ? "green" : "orange", root.dark)
            }
            Text {
                objectName: "selfCheckVerdict"
                Layout.fillWidth: true
                text: check.state === "passedPush" ? "Focus delivery is healthy. Changes arrive instantly."
                    : check.state === "passedPull" ? "Working, with a delay. The desktop isn't sending instant updates right now, so Brevane checks every 30 seconds and follows your Focus with up to that much lag."
                    : "Brevane didn't see anything change."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: SettingsKit.named(check.state === "passedPush" ? "green" : "orange", root.dark)
            }
        }
        SettingsNote {
            objectName: "selfCheckAdvice"
            visible: check.state !== "passedPush"
            text: check.state === "passedPull" ? "This is a known behavior when the announcement is missed. Nothing to fix on your side; the lag is the whole cost."
                : "Most often this means no Focus actually flipped while the check was running, or the Focus you flipped doesn't have the Brevane filter on it. Run it again and watch the \u201Ccurrently sees\u201D line: flip a filtered Focus and it should change.\n\nIf you're certain you flipped a Focus that has the Brevane filter and that line never moved, then the filter's calls are not reaching Brevane. The one fix that works: check the command your desktop or script runs for that Focus, remove the Brevane filter from it and add it back."
        }
        RowLayout {
            Button {
                objectName: "selfCheckAgain"
                text: "Run again"
                onClicked: check.start()
            }
            CopyFocusCommandButton {
                visible: check.state === "failed"
                triage: root.prefs.triage
            }
        }
    }
}

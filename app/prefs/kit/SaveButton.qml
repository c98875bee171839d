import QtQuick
import QtQuick.Controls
import Brevane

// The Save button of a group of edits that is stored at once. Pressing it (or
// Return) runs `saveAction`, which stores and answers whether everything was
// stored; the button then reports the outcome in place, green "Saved" or red
// "Not saved" with a symbol, springs a little, announces the outcome, and
// returns to "Save" 1.8 s after the last press. It is never disabled.
Button {
    id: root

    // Runs the save; answers true when everything was stored, or nothing when the outcome comes
    // later through report().
    property var saveAction: function () {
        return false;
    }
    // Speaks the outcome (an object with announce(text)); may be null.
    property QtObject announcer: null

    // "idle", "saved" or "failed".
    property string outcome: "idle"
    property bool bump: false
    property int press: 0

    readonly property int bumpMs: 180
    readonly property int resetMs: 1800
    readonly property real bumpScale: 1.08
    readonly property real minimumWidth: 86
    readonly property bool dark: appearance.window.hslLightness < 0.5
    readonly property string label: outcome === "saved" ? "Saved" : outcome === "failed" ? "Not saved" : "Save"

    function fire() {
        const answer = root.saveAction();
        // An action that stores in the background answers later, through report().
        if (answer !== undefined)
            report(answer === true);
    }

    function report(answer) {
        const stored = answer === true;
        root.press += 1;
        root.outcome = stored ? "saved" : "failed";
        root.bump = true;
        bumpTimer.restart();
        // A later press restarts the wait, so the reset belongs to the last press.
        resetTimer.restart();
        if (root.announcer)
            root.announcer.announce(root.label);
    }

    implicitWidth: Math.max(minimumWidth, implicitContentWidth + leftPadding + rightPadding)
    highlighted: true
    scale: bump ? bumpScale : 1.0
    palette.button: outcome === "saved" ? SettingsKit.named("green", dark) : outcome === "failed"
        ? SettingsKit.named("red", dark) : SettingsKit.accent(dark)
    palette.buttonText: "white"
    Accessible.name: label
    onClicked: fire()

    Behavior on scale {
        NumberAnimation {
            duration: 150
            easing.type: Easing.OutBack
        }
    }

    SystemPalette {
        id: appearance
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible
        onActivated: root.fire()
    }

    Timer {
        id: bumpTimer
        interval: root.bumpMs
        onTriggered: root.bump = false
    }

    Timer {
        id: resetTimer
        interval: root.resetMs
        onTriggered: root.outcome = "idle"
    }

    // The symbol and the label as one group in the middle of the button, however wide it is.
    contentItem: Item {
        implicitWidth: outcomeRow.implicitWidth
        implicitHeight: outcomeRow.implicitHeight

        Row {
            id: outcomeRow
            anchors.centerIn: parent
            spacing: 5
            CardSymbol {
                objectName: "saveSymbol"
                visible: root.outcome !== "idle"
                anchors.verticalCenter: parent.verticalCenter
                name: root.outcome === "saved" ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                size: 13
                tint: "white"
            }
            Text {
                objectName: "saveLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                textFormat: Text.PlainText
                font: root.font
                color: "white"
            }
        }
    }

    background: Rectangle {
        implicitHeight: 26
        radius: 6
        color: root.palette.button
        opacity: root.down ? 0.8 : 1.0
    }
}

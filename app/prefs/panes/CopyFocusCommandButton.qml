import QtQuick
import QtQuick.Controls
import Brevane

// Where a Focus would be set up in the system's settings, Linux has the call a
// desktop or script makes: this puts it on the clipboard and reads "Copied"
// for 2 s.
Button {
    id: root

    required property TriagePaneModel triage
    property bool copied: false
    readonly property int copiedMs: 2000

    objectName: "copyFocusCommand"
    text: copied ? "Copied" : "Copy Focus Command"
    onClicked: {
        root.triage.copyFocusCommand();
        root.copied = true;
        copiedTimer.restart();
    }

    Timer {
        id: copiedTimer
        interval: root.copiedMs
        onTriggered: root.copied = false
    }
}

import QtQuick
import QtQuick.Controls
import Brevane

// Where a Focus would be set up in the system's settings, Linux has the calls a
// desktop shortcut or script makes: this puts one on the clipboard (the call
// that starts a Focus, or with `ending` the one that ends it) and reads
// "Copied" for 2 s.
Button {
    id: root

    required property TriagePaneModel triage
    property bool ending: false
    property bool copied: false
    readonly property int copiedMs: 2000

    objectName: ending ? "copyEndFocusCommand" : "copyFocusCommand"
    text: copied ? "Copied" : ending ? "Copy End Command" : "Copy Focus Command"
    onClicked: {
        if (root.ending)
            root.triage.copyEndFocusCommand();
        else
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

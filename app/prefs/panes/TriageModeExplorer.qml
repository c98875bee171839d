import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// A preview of the four triage modes: pick one to see what the notch would do
// with an incoming text in it. It never changes the mode, and says so when it
// shows another than the live one. Until a mode is picked it follows the live
// mode; the pick lasts as long as the explorer.
ColumnLayout {
    id: root

    required property TriagePaneModel triage
    // The live mode, by raw value.
    required property string current
    // The picked mode; "" for none.
    property string showing: ""
    readonly property string shown: showing.length > 0 ? showing : current

    spacing: 8
    Layout.fillWidth: true

    SettingsPicker {
        objectName: "explorerPicker"
        text: "Preview"
        options: root.triage.modes.map(mode => ({
                    "text": mode.title,
                    "value": mode.value
                }))
        value: root.shown
        onPicked: mode => root.showing = mode
    }

    NotchPreview {
        objectName: "explorerPreview"
        Layout.fillWidth: true
        Layout.preferredHeight: width * 230 / 500
        mode: root.shown
        card: NotchViewTexts.sampleCard()
        queuedCount: 0
        showReply: false
        heldCount: 1
    }

    SettingsNote {
        objectName: "explorerDescription"
        text: root.triage.modeDescription(root.shown)
    }

    Text {
        objectName: "explorerNote"
        Layout.fillWidth: true
        text: root.triage.explorerNote(root.showing, root.current)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.35)
    }

    SystemPalette {
        id: appearance
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A labelled segmented picker: one button per option, the option whose value
// is stored shown checked (none when the stored value matches no option).
RowLayout {
    id: root

    property string text
    property var options: []
    property var value
    signal picked(var value)

    Layout.fillWidth: true
    spacing: 12

    SystemPalette {
        id: appearance
    }

    Text {
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: appearance.windowText
        Layout.fillWidth: true
    }

    Row {
        spacing: 0
        Repeater {
            model: root.options
            delegate: Button {
                required property var modelData
                objectName: "segment_" + modelData.value
                text: modelData.text
                checkable: true
                checked: modelData.value === root.value
                Accessible.name: modelData.text
                onClicked: {
                    root.picked(modelData.value);
                    checked = Qt.binding(() => modelData.value === root.value);
                }
            }
        }
    }
}

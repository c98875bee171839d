import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A labelled stepper over a whole number within [from, to]: the title, the
// value text the owner gives, and the minus and plus buttons.
RowLayout {
    id: root

    property string text
    property string valueText
    property int value
    property int from: 1
    property int to: 100
    property real indent: 0
    signal stepped(int value)

    Layout.fillWidth: true
    Layout.leftMargin: indent
    spacing: 8

    SystemPalette {
        id: appearance
    }

    Text {
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: appearance.windowText
    }
    Item {
        Layout.fillWidth: true
    }
    Text {
        objectName: "stepperValue"
        text: root.valueText
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
    }
    SpinBox {
        id: spin
        objectName: "stepperSpin"
        from: root.from
        to: root.to
        value: root.value
        editable: false
        Accessible.name: root.text
        implicitWidth: 90
        onValueModified: {
            root.stepped(value);
            value = Qt.binding(() => root.value);
        }
    }
}

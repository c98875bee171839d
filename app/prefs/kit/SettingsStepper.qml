import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A labelled stepper over a whole number within [from, to]: the title, the
// value text the owner gives, and the minus and plus buttons around a field
// that takes a typed number.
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
        // It looks like a field, so it takes a typed number as well as the buttons; a number out
        // of range is clamped rather than refused, so what was typed is never silently lost.
        editable: true
        validator: RegularExpressionValidator {
            regularExpression: /[0-9]{0,6}/
        }
        valueFromText: (text, locale) => Math.max(spin.from, Math.min(spin.to, text === "" ? spin.value : Number(text)))
        Accessible.name: root.text
        implicitWidth: 90
        // Minus on the left and plus on the right, drawn rather than the style's arrow images.
        down.indicator: Rectangle {
            x: spin.mirrored ? spin.width - width - 1 : 1
            y: 1
            implicitWidth: 20
            height: spin.height - 2
            radius: 2
            color: spin.down.pressed ? Qt.rgba(appearance.buttonText.r, appearance.buttonText.g, appearance.buttonText.b, 0.15) : "transparent"
            Text {
                anchors.centerIn: parent
                text: "\u2212"
                font.pixelSize: 14
                color: appearance.buttonText
                opacity: spin.value > spin.from ? 1 : 0.4
            }
        }
        up.indicator: Rectangle {
            x: spin.mirrored ? 1 : spin.width - width - 1
            y: 1
            implicitWidth: 20
            height: spin.height - 2
            radius: 2
            color: spin.up.pressed ? Qt.rgba(appearance.buttonText.r, appearance.buttonText.g, appearance.buttonText.b, 0.15) : "transparent"
            Text {
                anchors.centerIn: parent
                text: "+"
                font.pixelSize: 14
                color: appearance.buttonText
                opacity: spin.value < spin.to ? 1 : 0.4
            }
        }
        onValueModified: {
            root.stepped(value);
            value = Qt.binding(() => root.value);
        }
    }
}

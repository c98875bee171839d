import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// A labelled switch of a settings form. It shows `checked` and reports a
// flip through `toggled`; the owner writes the new value at once.
Item {
    id: root

    property string text
    property bool checked
    property real indent: 0
    signal toggled(bool on)

    readonly property bool dark: appearance.window.hslLightness < 0.5
    readonly property real trackWidth: 32
    readonly property real trackHeight: 18

    Layout.fillWidth: true
    Layout.leftMargin: indent
    implicitHeight: Math.max(label.implicitHeight, trackHeight)
    opacity: enabled ? 1.0 : 0.45

    SystemPalette {
        id: appearance
    }

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: control.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: appearance.windowText
        wrapMode: Text.Wrap
    }

    Switch {
        id: control
        objectName: "toggleSwitch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.trackWidth
        height: root.trackHeight
        padding: 0
        checked: root.checked
        Accessible.name: root.text
        onToggled: root.toggled(checked)
        // The owner's value wins: after a flip the binding is restored.
        onCheckedChanged: {
            if (checked !== root.checked)
                Qt.callLater(() => control.checked = Qt.binding(() => root.checked));
        }
        contentItem: Item {}
        // A track and a knob of the kit's own, tinted with the accent when on.
        indicator: Rectangle {
            width: control.width
            height: control.height
            radius: height / 2
            color: control.checked ? SettingsKit.accent(root.dark)
                : Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.2)

            Rectangle {
                width: parent.height - 4
                height: width
                radius: width / 2
                x: control.checked ? parent.width - width - 2 : 2
                y: 2
                color: "white"
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A labelled switch of a settings form. It shows `checked` and reports a
// flip through `toggled`; the owner writes the new value at once.
RowLayout {
    id: root

    property string text
    property bool checked
    property real indent: 0
    signal toggled(bool on)

    Layout.fillWidth: true
    Layout.leftMargin: indent
    spacing: 12
    opacity: enabled ? 1.0 : 0.45

    SystemPalette {
        id: appearance
    }

    Text {
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: appearance.windowText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Switch {
        id: control
        objectName: "toggleSwitch"
        checked: root.checked
        Accessible.name: root.text
        onToggled: root.toggled(checked)
        // The owner's value wins: after a flip the binding is restored.
        onCheckedChanged: {
            if (checked !== root.checked)
                Qt.callLater(() => control.checked = Qt.binding(() => root.checked));
        }
    }
}

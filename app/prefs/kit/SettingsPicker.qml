import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// A labelled pop-up picker. Each option is tagged with the stored value itself
// ({"text": ..., "value": ...}), so a stored value that matches no option
// shows no selection and stays as it is until the person picks one.
RowLayout {
    id: root

    property string text
    property var options: []
    property var value
    property real indent: 0
    // Hides the label from view (accessibility still reads it).
    property bool labelHidden: false
    signal picked(var value)

    readonly property int selectedIndex: {
        for (let i = 0; i < options.length; ++i)
            if (options[i].value === value)
                return i;
        return -1;
    }

    Layout.fillWidth: !labelHidden
    Layout.leftMargin: indent
    spacing: 12
    opacity: enabled ? 1.0 : 0.45

    SystemPalette {
        id: appearance
    }

    Text {
        visible: !root.labelHidden
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: appearance.windowText
        Layout.fillWidth: true
    }

    ComboBox {
        id: box
        objectName: "pickerBox"
        model: root.options
        textRole: "text"
        implicitContentWidthPolicy: ComboBox.WidestText
        currentIndex: root.selectedIndex
        displayText: root.selectedIndex >= 0 ? root.options[root.selectedIndex].text : ""
        Accessible.name: root.text
        // The arrows in the icon font: the style's own image is a texture the scene graph keeps
        // past the window's end.
        indicator: CardSymbol {
            x: box.width - width - box.rightPadding / 2
            y: (box.height - height) / 2
            width: 14
            height: 14
            name: "chevron.up.chevron.down"
            size: 12
            tint: appearance.windowText
        }
        // An option that names a symbol shows it before its text.
        delegate: ItemDelegate {
            id: option
            required property var modelData
            required property int index
            width: box.popup.width
            highlighted: box.highlightedIndex === index
            Accessible.name: modelData.text
            contentItem: Row {
                spacing: 6
                CardSymbol {
                    visible: option.modelData.symbol !== undefined
                    anchors.verticalCenter: parent.verticalCenter
                    name: option.modelData.symbol ?? ""
                    size: 13
                    tint: appearance.windowText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: option.modelData.text
                    textFormat: Text.PlainText
                    color: appearance.windowText
                }
            }
        }
        onActivated: index => {
            root.picked(root.options[index].value);
            currentIndex = Qt.binding(() => root.selectedIndex);
        }
    }
}

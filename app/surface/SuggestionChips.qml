import QtQuick
import QtQuick.Controls
import Brevane

// The suggested replies under the reply field, one chip per line, in the
// order they came; a chip puts its text into the field.
Column {
    id: root

    required property var suggestions
    signal chosen(string text)

    readonly property real chipSpacing: 6
    readonly property real chipRadius: 8
    readonly property real arrowSize: 9
    readonly property real textSize: 12

    spacing: chipSpacing

    Repeater {
        model: root.suggestions

        delegate: AbstractButton {
            id: chip
            required property string modelData
            required property int index

            objectName: "suggestionChip" + index
            width: root.width
            leftPadding: 10
            rightPadding: 10
            topPadding: 6
            bottomPadding: 6
            text: modelData
            focusPolicy: Qt.NoFocus
            Accessible.name: modelData
            onClicked: root.chosen(modelData)

            background: Rectangle {
                radius: root.chipRadius
                color: Qt.rgba(1, 1, 1, 0.1)
                border.color: Qt.rgba(1, 1, 1, 0.16)
                border.width: 0.5
            }

            contentItem: Row {
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: SymbolCatalogue.glyph("arrow.up.left")
                    font.family: SymbolCatalogue.fontFamily
                    font.pixelSize: root.arrowSize
                    font.bold: true
                    color: BrevanePalette.systemSecondary
                    textFormat: Text.PlainText
                    visible: SymbolCatalogue.fontAvailable
                }
                Text {
                    width: chip.availableWidth - root.arrowSize - 6
                    text: chip.modelData
                    font.pixelSize: root.textSize
                    color: "white"
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                }
            }
        }
    }
}

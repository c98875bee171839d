import QtQuick
import QtQuick.Controls
import Brevane

// A card's text button with its symbol beside it, in the card's accent colour.
AbstractButton {
    id: root

    property string symbol
    property color tint: "white"
    property real labelSize: 12.5
    property int labelWeight: Font.Medium

    focusPolicy: Qt.NoFocus
    Accessible.name: root.text
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            spacing: 5
            CardSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: root.symbol
                size: root.labelSize
                tint: root.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                font.pixelSize: root.labelSize
                font.weight: root.labelWeight
                color: root.tint
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
        }
    }
}

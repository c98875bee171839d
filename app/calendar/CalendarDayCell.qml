import QtQuick
import Brevane

// A day of the week strip or the month grid: its number on the accent circle
// when selected, ringed when it is today, dimmed outside the shown month, and
// up to three event dots. A tap selects the day.
Item {
    id: cell

    required property var day
    required property string number
    required property bool today
    required property bool selected
    required property bool dimmed
    required property var dots
    required property string label
    property real size: 22
    property real fontSize: 12
    property real dotSize: 4
    property real spacing: 3

    signal picked(var day)

    implicitHeight: column.implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: cell.label

    Column {
        id: column

        anchors.horizontalCenter: parent.horizontalCenter
        spacing: cell.spacing

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: cell.size
            height: cell.size

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: cell.selected ? BrevanePalette.accentViolet : "transparent"
                border.width: cell.today && !cell.selected ? 1.2 : 0
                border.color: BrevanePalette.accentViolet
            }
            Text {
                anchors.centerIn: parent
                text: cell.number
                textFormat: Text.PlainText
                font.pixelSize: cell.fontSize
                font.weight: cell.today || cell.selected ? Font.Bold : Font.Medium
                color: cell.selected ? "white"
                                     : cell.dimmed ? Qt.rgba(BrevanePalette.systemSecondary.r,
                                                             BrevanePalette.systemSecondary.g,
                                                             BrevanePalette.systemSecondary.b,
                                                             BrevanePalette.systemSecondary.a * 0.5)
                                                   : BrevanePalette.systemPrimary
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            height: cell.dotSize
            spacing: 2

            Repeater {
                model: cell.dots

                Rectangle {
                    required property color modelData

                    width: cell.dotSize
                    height: cell.dotSize
                    radius: cell.dotSize / 2
                    color: modelData
                }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: cell.picked(cell.day)
    }
}

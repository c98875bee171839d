import QtQuick
import Brevane

// One event of the today list or a day list: its calendar's dot, its start
// ("all-day" for an all-day event) and its title on one line. Not interactive.
Row {
    id: row

    required property color dot
    required property string time
    required property string title

    spacing: 8

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        color: row.dot
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        width: 58
        text: row.time
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: BrevanePalette.systemSecondary
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, row.parent ? row.parent.width - 6 - 58 - 2 * row.spacing : 0)
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 11
        color: BrevanePalette.systemPrimary
    }
}

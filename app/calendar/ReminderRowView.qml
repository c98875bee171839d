import QtQuick
import Brevane

// One reminder: a check button circled in its list's colour, the title and
// the due label. While its completion is pending the circle fills with a
// check mark and the title is struck through; the button then takes no
// further presses.
Item {
    id: row

    required property string reminderId
    required property string title
    required property string label
    required property bool overdue
    required property color listColor
    required property bool ticking
    required property string accessibleName

    signal checked()

    objectName: "reminderRow_" + reminderId
    implicitHeight: 20
    height: implicitHeight

    Item {
        id: check

        objectName: "reminderCheck_" + row.reminderId
        width: 20
        height: 20
        anchors.verticalCenter: parent.verticalCenter
        enabled: !row.ticking
        Accessible.role: Accessible.Button
        Accessible.name: row.accessibleName

        Rectangle {
            objectName: "reminderCircle"
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: 7
            color: "transparent"
            border.color: row.listColor
            border.width: 1.4
        }
        Rectangle {
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: 7
            color: row.listColor
            opacity: row.ticking ? 1 : 0
            scale: row.ticking ? 1 : 0.2
            Behavior on opacity { SpringAnimation { spring: 5; damping: 0.6 } }
            Behavior on scale { SpringAnimation { spring: 5; damping: 0.6 } }

            CardSymbol {
                anchors.centerIn: parent
                name: "checkmark"
                size: 8
                tint: "white"
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.checked()
        }
    }

    Text {
        objectName: "reminderTitle"
        anchors.left: check.right
        anchors.leftMargin: 8
        anchors.right: dueLabel.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 11
        font.strikeout: row.ticking
        color: row.ticking ? BrevanePalette.systemSecondary : BrevanePalette.systemPrimary
    }

    Text {
        id: dueLabel

        objectName: "reminderLabel"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: 10
        font.weight: row.overdue ? Font.DemiBold : Font.Normal
        color: row.overdue ? BrevanePalette.systemRed : BrevanePalette.systemSecondary
    }
}

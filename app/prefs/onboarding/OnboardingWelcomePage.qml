import QtQuick
import QtQuick.Layouts
import Brevane

// The guide's first page: a dark screen with the icon, the title and what Brevane does.
Item {
    id: root

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0.04, 0.03, 0.08, 1) }
            GradientStop { position: 0.6; color: Qt.rgba(0.09, 0.06, 0.21, 1) }
            GradientStop { position: 1.0; color: Qt.rgba(0.15, 0.10, 0.32, 1) }
        }
    }
    Rectangle {
        width: 200
        height: 200
        radius: 100
        x: root.width / 2 - 100 + 290
        y: root.height / 2 - 100 + 160
        color: Qt.rgba(0.95, 0.75, 0.35, 0.2)
        layer.enabled: true
        opacity: 0.6
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 18

        AppIcon {
            objectName: "welcomeIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
        }
        Text {
            objectName: "welcomeTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Welcome to Brevane"
            textFormat: Text.PlainText
            font.pixelSize: 30
            font.bold: true
            color: "white"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "The messages that matter shouldn't vanish after four seconds.\nBrevane pins them to your notch until you deal with them."
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Qt.rgba(1, 1, 1, 0.78)
        }
    }
}

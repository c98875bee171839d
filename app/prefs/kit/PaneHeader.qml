import QtQuick
import QtQuick.Layouts
import Brevane

// The header bar of a Preferences page: the pane's icon square, its title and
// a one-line subtitle, over the window background with a hairline below. It
// draws above the form that scrolls beneath it.
Rectangle {
    id: root

    property string title
    property string subtitle
    property string symbol
    property string tintName: "gray"

    readonly property real iconSize: 30
    readonly property real titleSize: 20
    readonly property real titleTracking: -0.4
    readonly property real subtitleSize: 11
    readonly property real sideInset: 20
    readonly property real topInset: 16
    readonly property real bottomInset: 10
    readonly property real hairlineOpacity: 0.08

    implicitHeight: row.implicitHeight + topInset + bottomInset
    color: appearance.window
    z: 1

    SystemPalette {
        id: appearance
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: root.sideInset
        anchors.rightMargin: root.sideInset
        anchors.topMargin: root.topInset
        spacing: 10

        SettingsIconSquare {
            symbol: root.symbol
            tintName: root.tintName
            size: root.iconSize
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            Text {
                objectName: "paneTitle"
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: root.titleSize
                font.bold: true
                font.letterSpacing: root.titleTracking
                color: appearance.windowText
            }
            Text {
                objectName: "paneSubtitle"
                text: root.subtitle
                textFormat: Text.PlainText
                font.pixelSize: root.subtitleSize
                color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b,
            root.hairlineOpacity)
    }
}

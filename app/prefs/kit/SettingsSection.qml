import QtQuick
import QtQuick.Layouts
import Brevane

// One card of a settings page: a header of an icon square and a label over a
// rounded group that holds the section's controls, one under the other.
ColumnLayout {
    id: root

    property string label
    property string symbol
    property string tintName: "gray"
    default property alias content: body.data

    readonly property real labelSize: 13
    readonly property real groupInset: 12
    readonly property real groupRadius: 10

    spacing: 6
    Layout.fillWidth: true

    SystemPalette {
        id: appearance
    }

    RowLayout {
        spacing: 7
        SettingsIconSquare {
            symbol: root.symbol
            tintName: root.tintName
            size: 20
        }
        Text {
            objectName: "sectionLabel"
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: root.labelSize
            font.weight: Font.DemiBold
            color: appearance.windowText
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 2 * root.groupInset
        radius: root.groupRadius
        color: appearance.base
        border.width: 1
        border.color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.1)

        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: root.groupInset
            spacing: 8
        }
    }
}

import QtQuick
import QtQuick.Layouts

// A label and its control: the title (with an optional subtitle that wraps
// onto as many lines as it needs) on the left, the control on the right.
RowLayout {
    id: root

    property string title
    property string subtitle
    default property alias control: controlSlot.data

    readonly property real titleSize: 13
    readonly property real subtitleSize: 11

    spacing: 12
    Layout.fillWidth: true
    Layout.topMargin: 2
    Layout.bottomMargin: 2

    SystemPalette {
        id: appearance
    }

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true

        Text {
            objectName: "rowTitle"
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: root.titleSize
            font.weight: Font.DemiBold
            color: appearance.windowText
        }
        Text {
            objectName: "rowSubtitle"
            visible: root.subtitle.length > 0
            text: root.subtitle
            textFormat: Text.PlainText
            font.pixelSize: root.subtitleSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
        }
    }

    Item {
        Layout.minimumWidth: 16
        Layout.preferredWidth: 16
    }

    Item {
        id: controlSlot
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}

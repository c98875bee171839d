import QtQuick
import QtQuick.Layouts

// A free-standing card that fills the width: its children one under the other
// on the control background, with a soft border and shadow.
Item {
    id: root

    default property alias content: body.data

    readonly property real inset: 12
    readonly property real cornerRadius: 12
    readonly property real shadowOpacity: 0.06

    Layout.fillWidth: true
    implicitHeight: body.implicitHeight + 2 * inset
    implicitWidth: body.implicitWidth + 2 * inset

    SystemPalette {
        id: appearance
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 0.5
        anchors.bottomMargin: -0.5
        radius: root.cornerRadius
        color: Qt.rgba(0, 0, 0, root.shadowOpacity)
    }

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: appearance.base
        border.width: 1
        border.color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.12)
    }

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: root.inset
        spacing: 10
    }
}

import QtQuick

// The common look of a section of the expanded panel: the section padded 12
// at the sides and 10 above and below, across the whole width it is given,
// on a rounded slab of faint white with a hairline edge.
Item {
    id: root

    default property alias content: body.data

    readonly property real horizontalPadding: 12
    readonly property real verticalPadding: 10
    readonly property real cornerRadius: 12
    readonly property real fillOpacity: 0.11
    readonly property real strokeOpacity: 0.15
    readonly property real contentWidth: Math.max(0, width - 2 * horizontalPadding)

    implicitHeight: body.childrenRect.height + 2 * verticalPadding

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: Qt.rgba(1, 1, 1, root.fillOpacity)
        // Qt Quick draws a border inside the rectangle's edge.
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, root.strokeOpacity)
    }

    Item {
        id: body
        x: root.horizontalPadding
        y: root.verticalPadding
        width: root.contentWidth
        height: childrenRect.height
    }
}

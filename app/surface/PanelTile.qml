import QtQuick

// The common look of a section of the expanded panel: the section padded 12
// at the sides and 10 above and below, across the whole width it is given,
// on a rounded slab of faint white with a hairline edge.
Item {
    id: root

    default property alias content: body.data
    // What lies beneath the tile, when it is opaque: the tile's inside is then
    // painted as the faint white over it, in one opaque colour. Qt Quick's
    // software renderer repaints and sends the whole of a drawn shape beneath
    // whenever anything over it changes (the panel's glass is one); an opaque
    // inside keeps a moving progress bar or equalizer to its own few pixels.
    property color backdrop: "transparent"
    // Where, in the tile's own coordinates, what lies beneath stops being that
    // one colour: the opaque inside ends there.
    property real backdropEnd: height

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

    // Inside the edge, clear of the rounded corners: an opaque cross, in
    // which the renderer stops at the first opaque item.
    Repeater {
        model: root.backdrop.a === 1 ? 2 : 0
        delegate: Rectangle {
            required property int index
            readonly property real inset: index === 0 ? root.cornerRadius : 1
            x: inset
            y: root.cornerRadius + 1 - inset
            width: root.width - 2 * inset
            height: Math.min(root.height - y, root.backdropEnd) - y
            visible: height > 0
            color: Qt.tint(root.backdrop, Qt.rgba(1, 1, 1, root.fillOpacity))
        }
    }

    Item {
        id: body
        x: root.horizontalPadding
        y: root.verticalPadding
        width: root.contentWidth
        height: childrenRect.height
    }
}

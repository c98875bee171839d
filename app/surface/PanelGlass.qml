import QtQuick
import QtQuick.Shapes

// The dark glass slab a panel sits on: `fill` with rounded lower corners (and
// `topRadius` above), a hairline highlight along the top, a soft sheen at the
// bottom unless `emphasized`, a faint outline and a drop shadow. Children go
// on top of the slab.
Item {
    id: root

    property color fill: "black"
    property real topRadius: 0
    property bool emphasized: false
    default property alias content: body.data

    readonly property real bottomRadius: 22
    // The sheen along the lower edge: the glass is one plain colour above it.
    readonly property real sheenHeight: 22
    // The shadow: tighter and stronger for a slab flush with the menu bar.
    readonly property real shadowOpacity: topRadius > 0 ? 0.42 : 0.55
    readonly property real shadowRadius: topRadius > 0 ? 40 : 22
    readonly property real shadowOffsetY: topRadius > 0 ? 18 : 10
    // Qt Quick's software renderer has no blur; the shadow is laid down as
    // rings of falling opacity out to its radius.
    readonly property int shadowRings: 8

    Repeater {
        model: root.shadowRings
        delegate: Rectangle {
            required property int index
            readonly property real spread: root.shadowRadius * (index + 1) / root.shadowRings
            x: -spread / 2
            y: root.shadowOffsetY - spread / 2
            width: root.width + spread
            height: root.height + spread
            radius: root.bottomRadius + spread / 2
            color: "black"
            opacity: root.shadowOpacity / root.shadowRings * 0.5
        }
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            fillColor: root.fill
            strokeColor: Qt.rgba(1, 1, 1, root.topRadius > 0 ? 0.07 : 0.055)
            strokeWidth: 0.5
            startX: root.topRadius
            startY: 0
            PathLine { x: root.width - root.topRadius; y: 0 }
            PathQuad { x: root.width; y: root.topRadius; controlX: root.width; controlY: 0 }
            PathLine { x: root.width; y: root.height - root.bottomRadius }
            PathQuad { x: root.width - root.bottomRadius; y: root.height; controlX: root.width; controlY: root.height }
            PathLine { x: root.bottomRadius; y: root.height }
            PathQuad { x: 0; y: root.height - root.bottomRadius; controlX: 0; controlY: root.height }
            PathLine { x: 0; y: root.topRadius }
            PathQuad { x: root.topRadius; y: 0; controlX: 0; controlY: 0 }
        }
    }

    Item {
        id: body
        anchors.fill: parent
    }

    // Top highlight.
    Rectangle {
        x: root.topRadius
        width: Math.max(0, root.width - 2 * root.topRadius)
        height: 1
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, root.emphasized ? 0.24 : 0.16) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, root.emphasized ? 0.06 : 0.04) }
        }
    }

    // Bottom sheen.
    Rectangle {
        visible: !root.emphasized
        anchors.bottom: parent.bottom
        width: root.width
        height: root.sheenHeight
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.05) }
        }
    }
}

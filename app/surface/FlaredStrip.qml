import QtQuick
import QtQuick.Shapes

// A strip whose top edge runs the full width while its body below is narrower
// by `inset` on each side, joined by two curved flares `flare` deep, so that
// what hangs under it seems to grow out of the menu bar.
Shape {
    id: root

    property real inset: 30
    property real flare: 22
    property color fillColor: "black"

    Accessible.ignored: true

    ShapePath {
        fillColor: root.fillColor
        strokeColor: "transparent"
        strokeWidth: 0
        startX: 0
        startY: 0
        PathLine { x: root.width; y: 0 }
        PathQuad { x: root.width - root.inset; y: root.flare; controlX: root.width - root.inset; controlY: 0 }
        PathLine { x: root.width - root.inset; y: root.height }
        PathLine { x: root.inset; y: root.height }
        PathLine { x: root.inset; y: root.flare }
        PathQuad { x: 0; y: 0; controlX: root.inset; controlY: 0 }
    }
}

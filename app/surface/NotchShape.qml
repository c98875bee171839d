import QtQuick
import QtQuick.Shapes

// The notch's outline: square top corners flush with the screen's top edge and
// rounded bottom corners.
Shape {
    id: root

    property color fillColor: "black"
    property real bottomRadius: 10

    readonly property real r: Math.max(0, Math.min(bottomRadius, width / 2, height))

    Accessible.ignored: true

    ShapePath {
        fillColor: root.fillColor
        strokeColor: "transparent"
        strokeWidth: 0
        startX: 0
        startY: 0
        PathLine { x: root.width; y: 0 }
        PathLine { x: root.width; y: root.height - root.r }
        PathCubic {
            x: root.width - root.r; y: root.height
            control1X: root.width; control1Y: root.height - root.r * 0.45
            control2X: root.width - root.r * 0.45; control2Y: root.height
        }
        PathLine { x: root.r; y: root.height }
        PathCubic {
            x: 0; y: root.height - root.r
            control1X: root.r * 0.45; control1Y: root.height
            control2X: 0; control2Y: root.height - root.r * 0.45
        }
        PathLine { x: 0; y: 0 }
    }
}

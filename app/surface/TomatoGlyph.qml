import QtQuick
import QtQuick.Shapes

// The tomato of the focus timer: a red body under a green calyx, drawn from
// two filled shapes in a size × size square.
Item {
    id: root

    property real size: 14
    property bool dimmed: false

    readonly property color tomatoRed: Qt.rgba(0.95, 0.27, 0.20, 1)
    readonly property color leafGreen: Qt.rgba(0.36, 0.74, 0.32, 1)
    readonly property real dimmedOpacity: 0.55

    // The calyx box inside the square: 0.8 s wide, 0.4 s high, moved down by 0.07 s.
    readonly property real calyxWidth: 0.8 * size
    readonly property real calyxHeight: 0.4 * size
    readonly property real calyxLeft: 0.1 * size
    readonly property real calyxTop: 0.07 * size
    // The star of the calyx: five points squashed to half height, outer vertex first, straight up.
    readonly property real starCentreX: calyxLeft + calyxWidth / 2
    readonly property real starCentreY: calyxTop + 0.58 * calyxHeight
    readonly property real starOuter: 0.5 * calyxWidth
    readonly property real starInner: 0.19 * calyxWidth
    readonly property var starVertices: {
        const points = [];
        for (let k = 0; k < 10; ++k) {
            const angle = (-90 + 36 * k) * Math.PI / 180;
            const radius = k % 2 === 0 ? starOuter : starInner;
            points.push(Qt.point(starCentreX + radius * Math.cos(angle), starCentreY + 0.5 * radius * Math.sin(angle)));
        }
        points.push(points[0]);
        return points;
    }

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    opacity: dimmed ? dimmedOpacity : 1.0
    Accessible.ignored: true

    Shape {
        id: body
        objectName: "tomatoBody"
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            fillColor: root.tomatoRed
            strokeColor: "transparent"
            fillRule: ShapePath.WindingFill
            // Ellipse 0.96 s × 0.8 s, spanning x 0.02 s…0.98 s and y 0.2 s…1.0 s.
            startX: 0.02 * root.size
            startY: 0.6 * root.size
            PathArc {
                x: 0.98 * root.size
                y: 0.6 * root.size
                radiusX: 0.48 * root.size
                radiusY: 0.4 * root.size
            }
            PathArc {
                x: 0.02 * root.size
                y: 0.6 * root.size
                radiusX: 0.48 * root.size
                radiusY: 0.4 * root.size
            }
        }
    }

    Shape {
        id: calyx
        objectName: "tomatoCalyx"
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            fillColor: root.leafGreen
            strokeColor: "transparent"
            fillRule: ShapePath.WindingFill
            PathPolyline {
                path: root.starVertices
            }
        }
    }

    // The stem: 0.11 w wide, 0.55 h high from the calyx box's top, corners of 0.05 w.
    Rectangle {
        objectName: "tomatoStem"
        x: root.starCentreX - 0.055 * root.calyxWidth
        y: root.calyxTop
        width: 0.11 * root.calyxWidth
        height: 0.55 * root.calyxHeight
        radius: 0.05 * root.calyxWidth
        color: root.leafGreen
        antialiasing: true
    }
}

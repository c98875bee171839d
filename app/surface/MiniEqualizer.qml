import QtQuick
import Brevane

// The music activity's tiny bar graph: while `playing` (and only once it is in
// a window) each bar rises and falls in its own fixed loop, taking no audio
// input; otherwise the bars rest as small dim dots. Bars grow equally above
// and below the middle line.
Item {
    id: root

    property bool playing: false
    property int bars: 4
    property real barWidth: 3
    property real spacing: 2
    property real maxHeight: 14

    readonly property real restAlpha: 0.45
    readonly property int restDuration: 250
    readonly property var patterns: [
        [0.35, 0.9, 0.5, 0.75, 0.25, 0.95, 0.6, 0.35],
        [0.6, 0.3, 0.85, 0.45, 1.0, 0.4, 0.7, 0.6],
        [0.2, 0.7, 0.95, 0.4, 0.65, 0.3, 0.8, 0.2],
        [0.5, 0.8, 0.3, 0.9, 0.55, 0.75, 0.35, 0.5],
    ]
    readonly property var loopDurations: [1.31, 1.73, 1.12, 1.57]

    readonly property real restSide: Math.max(3, barWidth)
    readonly property bool animating: playing && Window.window !== null
    readonly property real middle: (height > 0 ? height : maxHeight) / 2

    implicitWidth: bars * barWidth + (bars - 1) * spacing
    implicitHeight: maxHeight
    Accessible.ignored: true

    Repeater {
        model: root.bars
        delegate: Rectangle {
            id: bar

            required property int index
            readonly property var pattern: root.patterns[index % 4]
            readonly property real step: root.loopDurations[index % 4] * 1000 / (pattern.length - 1)
            // Where the bar stands in its pattern, 0 to 1 of its travel.
            property real level: pattern[0]

            objectName: "bar" + index
            width: root.barWidth
            height: root.animating ? root.restSide + (root.maxHeight - root.restSide) * level : root.restSide
            x: root.barWidth / 2 + index * (root.barWidth + root.spacing) - width / 2
            y: root.middle - height / 2
            radius: root.barWidth / 2
            color: Qt.rgba(BrevanePalette.accentViolet.r, BrevanePalette.accentViolet.g,
                           BrevanePalette.accentViolet.b,
                           root.animating ? root.restAlpha + (1 - root.restAlpha) * Math.min(Math.max(level, 0), 1)
                                          : root.restAlpha)

            Behavior on height {
                enabled: !root.animating
                NumberAnimation { duration: root.restDuration }
            }

            SequentialAnimation on level {
                running: root.animating
                loops: Animation.Infinite
                NumberAnimation { from: bar.pattern[0]; to: bar.pattern[1]; duration: bar.step; easing.type: Easing.InOutSine }
                NumberAnimation { to: bar.pattern[2]; duration: bar.step; easing.type: Easing.InOutSine }
                NumberAnimation { to: bar.pattern[3]; duration: bar.step; easing.type: Easing.InOutSine }
                NumberAnimation { to: bar.pattern[4]; duration: bar.step; easing.type: Easing.InOutSine }
                NumberAnimation { to: bar.pattern[5]; duration: bar.step; easing.type: Easing.InOutSine }
                NumberAnimation { to: bar.pattern[6]; duration: bar.step; easing.type: Easing.InOutSine }
                NumberAnimation { to: bar.pattern[7]; duration: bar.step; easing.type: Easing.InOutSine }
            }
        }
    }
}

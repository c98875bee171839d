import QtQuick
import Brevane

// 28 bars beside the transport buttons: the live spectrum of what the system
// plays while the capture runs, a smooth decorative wave while something plays
// without it, and a flat row of dim bars while nothing plays. The wave
// redraws at most every 0.05 s, and only while playing.
Item {
    id: root

    required property AudioLevelsModel audioLevels
    property bool playing: false

    readonly property int bars: 28
    readonly property real barWidth: 3
    readonly property real gap: 2.5
    readonly property real rowHeight: 28
    readonly property real minBarHeight: 3
    readonly property real barTravel: 24
    readonly property int redrawInterval: 50
    readonly property real restOpacity: 0.4
    readonly property real bottomOpacity: 0.55
    readonly property color accentViolet: BrevanePalette.accentViolet
    // Seconds from the Unix epoch to the reference date, 2001-01-01 00:00 UTC.
    readonly property real referenceEpoch: 978307200

    // The timeline: seconds since the reference date, moved on each redraw.
    property real seconds: Date.now() / 1000 - referenceEpoch

    // What lies beneath the row where it sits, repeated under the bars: an
    // opaque `backdrop` and a `backdropTint` over it. Qt Quick's software
    // renderer repaints and flushes the whole of a drawn shape whenever
    // anything over it changes; over an opaque backdrop a moving bar redraws
    // only the row instead of the whole panel. Transparent: none.
    property color backdrop: "transparent"
    property color backdropTint: "transparent"

    implicitWidth: bars * barWidth + (bars - 1) * gap
    implicitHeight: rowHeight
    Accessible.ignored: true

    // Only the decorative wave moves with time: the live spectrum moves
    // when its levels do.
    Timer {
        interval: root.redrawInterval
        repeat: true
        running: root.playing && root.visible
                 && !(root.audioLevels && root.audioLevels.active && root.audioLevels.levels.length === root.bars)
        onTriggered: root.seconds = Date.now() / 1000 - root.referenceEpoch
        onRunningChanged: {
            if (running)
                root.seconds = Date.now() / 1000 - root.referenceEpoch
        }
    }

    // A little wider than the row, so that it still covers the whole pixels a
    // bar at a fractional position touches.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        visible: root.backdrop.a > 0
        color: root.backdrop

        Rectangle {
            anchors.fill: parent
            color: root.backdropTint
        }
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.gap

        Repeater {
            model: root.bars
            delegate: Item {
                id: slot

                required property int index
                // The model is set just after the bars are made.
                readonly property real level: root.audioLevels
                                              ? root.audioLevels.barLevel(index, root.playing, root.audioLevels.active,
                                                                          root.audioLevels.levels, root.seconds)
                                              : 0
                readonly property color tint: Qt.rgba(root.accentViolet.r, root.accentViolet.g, root.accentViolet.b,
                                                      root.restOpacity + (1 - root.restOpacity) * level)

                objectName: "equalizerBar" + index
                width: root.barWidth
                height: root.rowHeight

                Rectangle {
                    objectName: "equalizerBarFill"
                    anchors.centerIn: parent
                    width: root.barWidth
                    height: root.minBarHeight + root.barTravel * slot.level
                    radius: width / 2
                    gradient: Gradient {
                        GradientStop { position: 0; color: slot.tint }
                        GradientStop {
                            position: 1
                            color: Qt.rgba(slot.tint.r, slot.tint.g, slot.tint.b, slot.tint.a * root.bottomOpacity)
                        }
                    }
                }
            }
        }
    }
}

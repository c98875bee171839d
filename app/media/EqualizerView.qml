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
    readonly property int redrawInterval: 50
    readonly property color accentViolet: BrevanePalette.accentViolet
    // Seconds from the Unix epoch to the reference date, 2001-01-01 00:00 UTC.
    readonly property real referenceEpoch: 978307200
    readonly property bool live: audioLevels !== null && audioLevels.active && audioLevels.levels.length === bars

    // The timeline: seconds since the reference date, moved on each redraw.
    property real seconds: Date.now() / 1000 - referenceEpoch

    implicitWidth: picture.rowWidth
    implicitHeight: picture.rowHeight
    Accessible.ignored: true
    onXChanged: picture.moved()
    onYChanged: picture.moved()

    // Only the decorative wave moves with time: the live spectrum moves
    // when its levels do.
    Timer {
        interval: root.redrawInterval
        repeat: true
        running: root.playing && root.visible && !root.live
        onTriggered: root.seconds = Date.now() / 1000 - root.referenceEpoch
        onRunningChanged: {
            if (running)
                root.seconds = Date.now() / 1000 - root.referenceEpoch
        }
    }

    EqualizerBars {
        id: picture

        objectName: "equalizerBars"
        x: -(width - rowWidth) / 2
        y: -(height - rowHeight) / 2
        width: implicitWidth
        height: implicitHeight
        // The model is set just after the view is made.
        levels: root.audioLevels ? root.audioLevels.levels : []
        active: root.audioLevels ? root.audioLevels.active : false
        playing: root.playing
        seconds: root.seconds
        colour: root.accentViolet
    }
}

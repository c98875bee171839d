import QtQuick
import Brevane

// The resting notch's live-activity wings: a black strip hanging from the top
// of the screen around the notch, with the active activities to its left, its
// right or both. It only draws (clicks pass through) and reports, through
// widthReported, how far it reaches from its centre line: on coming on screen,
// on every later change, and 0 when it goes.
Item {
    id: root

    required property LiveActivityModel live
    required property NowPlayingModel nowPlaying
    property real pillHeight: 32
    property real centerGap: 180

    signal widthReported(real width)

    readonly property real outerPadding: 10
    readonly property real innerPadding: 8
    readonly property int clockRefresh: 1000

    readonly property alias geometry: pill

    // The wings move to a new set of activities on a spring of response 0.42 s
    // and damping fraction 0.82. SpringAnimation advances in steps of 16 ms,
    // adding per step a pull of `spring` times the distance left and taking off
    // `damping` times the speed: the spring's stiffness (2π / response)² and
    // damping 4π × fraction / response per second, times the step.
    readonly property real springResponse: 0.42
    readonly property real springDampingFraction: 0.82
    readonly property real springStep: 0.016
    readonly property real springPull: Math.pow(2 * Math.PI / springResponse, 2) * springStep
    readonly property real springDamping: 4 * Math.PI * springDampingFraction / springResponse * springStep
    // Close enough to rest, in points.
    readonly property real springRest: 0.25

    NotchViewPill {
        id: pill
        live: root.live
        height: root.pillHeight
        centerGap: root.centerGap
    }

    Timer {
        interval: root.clockRefresh
        repeat: true
        running: root.visible
        onTriggered: pill.now = new Date()
    }

    width: pill.frameWidth
    height: root.pillHeight
    enabled: false

    Accessible.role: Accessible.StaticText
    Accessible.name: pill.accessibilityLabel

    // Whether the host shows the wings; leaving reports a width of 0.
    property bool shown: true
    property real reported: 0
    function report() {
        const width = shown ? pill.reportedWidth : 0
        if (width === reported)
            return
        reported = width
        widthReported(width)
    }
    onShownChanged: Qt.callLater(report)
    Component.onCompleted: Qt.callLater(report)
    Connections {
        target: pill
        function onLayoutChanged() { Qt.callLater(root.report) }
    }
    Component.onDestruction: {
        if (reported !== 0)
            widthReported(0)
    }

    NotchShape {
        objectName: "pillShape"
        x: 0
        width: pill.shapeWidth
        height: root.pillHeight
        fillColor: "black"
        Behavior on width {
            SpringAnimation {
                id: shapeSpring
                objectName: "shapeSpring"
                spring: root.springPull
                damping: root.springDamping
                epsilon: root.springRest
            }
        }
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        Item {
            width: pill.wingWidth + root.outerPadding + root.innerPadding
            height: root.pillHeight
            Behavior on width {
                SpringAnimation {
                    id: leadingSpring
                    objectName: "leadingSpring"
                    spring: root.springPull
                    damping: root.springDamping
                    epsilon: root.springRest
                }
            }
            Row {
                objectName: "leadingWing"
                anchors.right: parent.right
                anchors.rightMargin: root.innerPadding
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Repeater {
                    model: pill.leadingGroups
                    delegate: group
                }
            }
        }
        Item { width: root.centerGap; height: 1 }
        Item {
            width: pill.wingWidth + root.outerPadding + root.innerPadding
            height: root.pillHeight
            Behavior on width {
                SpringAnimation {
                    id: trailingSpring
                    objectName: "trailingSpring"
                    spring: root.springPull
                    damping: root.springDamping
                    epsilon: root.springRest
                }
            }
            Row {
                objectName: "trailingWing"
                anchors.left: parent.left
                anchors.leftMargin: root.innerPadding
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Repeater {
                    model: pill.trailingGroups
                    delegate: group
                }
            }
        }
    }

    Component {
        id: group
        Row {
            required property var modelData
            spacing: 6
            Repeater {
                model: parent.modelData
                delegate: Item {
                    required property var modelData
                    objectName: (modelData.lead ? "lead-" : "trail-") + modelData.kind
                    width: modelData.width
                    height: pill.iconSize
                    Loader {
                        anchors.centerIn: parent
                        sourceComponent: {
                            const kind = parent.modelData.kind
                            if (parent.modelData.lead) {
                                if (kind === "vipWaiting") return vipPicture
                                if (kind === "meetingSoon") return meetingIcon
                                if (kind === "timer") return timerGlyph
                                return artThumb
                            }
                            if (kind === "vipWaiting") return heldCount
                            if (kind === "meetingSoon") return countdown
                            if (kind === "timer") return timerClock
                            return equalizer
                        }
                    }
                }
            }
        }
    }

    Component {
        id: vipPicture
        Item {
            width: pill.iconSize
            height: pill.iconSize
            NotchGlyph {
                anchors.centerIn: parent
                visible: !photo.hasImage
                name: "person.crop.circle.fill"
                pixelSize: pill.iconSize
                color: BrevanePalette.vipRed
            }
            NotchViewImage {
                id: photo
                anchors.fill: parent
                radius: width / 2
                image: root.live.latestVIPImage
            }
        }
    }
    Component {
        id: heldCount
        Text {
            objectName: "heldCount"
            text: pill.heldCount
            color: BrevanePalette.vipRed
            font.pixelSize: 12
            font.weight: Font.DemiBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            width: 24
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }
    Component {
        id: meetingIcon
        NotchGlyph {
            name: "video.fill"
            pixelSize: 0.55 * pill.iconSize
            color: BrevanePalette.meetingGreen
        }
    }
    Component {
        id: countdown
        Text {
            objectName: "meetingCountdown"
            text: root.live.meetingCountdown
            color: "white"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            width: 42
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }
    Component {
        id: timerGlyph
        Item {
            objectName: "timerGlyph"
            readonly property string glyph: pill.timerGlyph
            width: pill.iconSize
            height: pill.iconSize
            NotchGlyph {
                anchors.centerIn: parent
                visible: parent.glyph !== "tomato"
                name: parent.glyph === "stopwatch" ? "stopwatch.fill" : "cup.and.saucer.fill"
                pixelSize: 0.6 * pill.iconSize
                color: parent.glyph === "break" ? BrevanePalette.breakTeal : "white"
                opacity: pill.timerPaused ? 0.55 : 1
            }
            TomatoGlyph {
                anchors.centerIn: parent
                visible: parent.glyph === "tomato"
                size: 0.8 * pill.iconSize
                dimmed: pill.timerPaused
            }
        }
    }
    Component {
        id: timerClock
        Text {
            text: pill.timerClock
            color: "white"
            font.pixelSize: 11
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            width: 48
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }
    Component {
        id: artThumb
        Item {
            width: pill.iconSize
            height: pill.iconSize
            Rectangle {
                anchors.fill: parent
                radius: 0.22 * parent.width
                color: Qt.rgba(1, 1, 1, 0.12)
                visible: !art.hasImage
                NotchGlyph {
                    anchors.centerIn: parent
                    name: "music.note"
                    pixelSize: 0.5 * pill.iconSize
                    color: Qt.rgba(1, 1, 1, 0.8)
                }
            }
            NotchViewImage {
                id: art
                anchors.fill: parent
                radius: 0.22 * width
                image: root.nowPlaying ? root.nowPlaying.artwork : undefined
            }
        }
    }
    Component {
        id: equalizer
        MiniEqualizer {
            playing: root.live.musicPlaying
            bars: 4
            barWidth: 3
            spacing: 2
            maxHeight: 0.8 * pill.iconSize
        }
    }
}

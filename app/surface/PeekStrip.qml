import QtQuick
import Brevane

// The small now-playing bar that hangs under the notch while the panel peeks:
// artwork, title and artist, and whether the track plays. A fixed 280 × 46;
// it reports that size while it is on screen with a track (`active` and a
// track) and 0 × 0 when that ends, and takes no clicks.
Item {
    id: root

    required property NowPlayingModel nowPlaying
    // Set by the host while the strip is meant to show.
    property bool active: true

    // Told the strip's size: 280 × 46 on coming on screen, 0 × 0 on leaving.
    signal sizeReported(real width, real height)

    readonly property real stripWidth: 280
    readonly property real stripHeight: 46
    readonly property real cornerRadius: 14
    readonly property real thumbSide: 30
    readonly property real thumbRadius: 7
    readonly property real innerPadding: 10

    readonly property var info: nowPlaying ? nowPlaying.info : null
    readonly property bool hasTrack: info !== null && info !== undefined
    readonly property bool playing: hasTrack && info.playing === true
    readonly property string artist: hasTrack && info.artist ? info.artist : ""
    readonly property bool onScreen: active && hasTrack
    property bool reportedOnScreen: false

    width: stripWidth
    height: stripHeight
    visible: hasTrack
    enabled: false

    Accessible.role: Accessible.StaticText
    Accessible.name: NotchViewTexts.peekStripLabel(info)

    function report() {
        if (onScreen === reportedOnScreen)
            return
        reportedOnScreen = onScreen
        if (onScreen)
            sizeReported(stripWidth, stripHeight)
        else
            sizeReported(0, 0)
    }
    onOnScreenChanged: Qt.callLater(report)
    Component.onCompleted: Qt.callLater(report)
    Component.onDestruction: {
        if (reportedOnScreen)
            sizeReported(0, 0)
    }

    Rectangle {
        anchors.fill: parent
        visible: root.hasTrack
        radius: root.cornerRadius
        color: "black"
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.08)

        Row {
            anchors.fill: parent
            anchors.leftMargin: root.innerPadding
            anchors.rightMargin: root.innerPadding
            spacing: 10

            Item {
                id: thumb
                width: root.thumbSide
                height: root.thumbSide
                anchors.verticalCenter: parent.verticalCenter

                Rectangle {
                    anchors.fill: parent
                    radius: root.thumbRadius
                    color: Qt.rgba(1, 1, 1, 0.12)
                    visible: !art.hasImage
                    NotchGlyph {
                        anchors.centerIn: parent
                        name: "music.note"
                        pixelSize: 13
                        color: Qt.rgba(1, 1, 1, 0.8)
                    }
                }
                NotchViewImage {
                    id: art
                    anchors.fill: parent
                    radius: root.thumbRadius
                    image: root.nowPlaying ? root.nowPlaying.artwork : undefined
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: root.stripWidth - 2 * root.innerPadding - root.thumbSide - stateSymbol.width - 2 * 10
                spacing: 2
                Text {
                    objectName: "peekTitle"
                    width: parent.width
                    text: root.hasTrack ? root.info.title : ""
                    color: "white"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "peekArtist"
                    width: parent.width
                    visible: root.artist.length > 0
                    text: root.artist
                    color: Qt.rgba(1, 1, 1, 0.65)
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }

            NotchGlyph {
                id: stateSymbol
                objectName: "peekStateSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: root.playing ? "waveform" : "pause.fill"
                pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.6)
                // The waveform lights up bar by bar while the track plays.
                SequentialAnimation on opacity {
                    running: root.playing && root.visible
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) stateSymbol.opacity = 1
                    NumberAnimation { from: 1; to: 0.45; duration: 500; easing.type: Easing.InOutSine }
                    NumberAnimation { from: 0.45; to: 1; duration: 500; easing.type: Easing.InOutSine }
                }
            }
        }
    }
}

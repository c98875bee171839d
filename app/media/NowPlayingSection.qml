import QtQuick
import Brevane

// The media tile of the expanded panel: artwork with the player's icon as a
// badge, title and artist, up to three synced lyric lines around the current
// one, a thin progress bar that seeks when clicked, and the transport buttons
// with the live equalizer beside them. It keeps no state of its own: it reads
// the models and calls their commands, whose effects come back through them.
// Empty (no height, no lyrics lookup) while nothing plays.
Item {
    id: root

    required property NowPlayingModel nowPlaying
    required property LyricsModel lyrics
    required property AudioLevelsModel audioLevels

    readonly property var info: nowPlaying.info
    readonly property bool hasTrack: info !== null && info !== undefined
    readonly property bool playing: hasTrack && info.playing
    readonly property real duration: hasTrack && info.duration !== null && info.duration !== undefined
                                     ? info.duration : 0
    readonly property bool showsProgress: duration > 0
    // Off screen (the panel folded away) the bar stays put: each move would
    // still cost the renderer a frame for nothing seen.
    readonly property real fraction: showsProgress && visible ? nowPlaying.displayElapsed / duration : 0
    readonly property real clampedFraction: Math.max(0, Math.min(1, fraction))
    // Follows the lines as well as the position: lines arrive after the track does.
    readonly property int currentLine: lyrics.lines.length >= 0 ? lyrics.currentLineIndexAt(nowPlaying.displayElapsed)
                                                                : -1
    // The lookup follows the track: its title and artist.
    readonly property string lyricsKey: hasTrack ? info.title + (info.artist ? info.artist : "") : ""

    readonly property color accentViolet: BrevanePalette.accentViolet
    readonly property color primaryColour: BrevanePalette.systemPrimary
    readonly property color secondaryColour: BrevanePalette.systemSecondary
    readonly property real artworkSide: 112
    readonly property real artworkRadius: 18
    readonly property real badgeSide: 26
    readonly property real badgeRadius: 7
    readonly property real badgeOverhang: 8
    readonly property real lyricsHeight: 52
    readonly property int lyricsAnimation: 250
    readonly property real barHeight: 12
    readonly property real trackHeight: 3
    readonly property real seekStep: 0.05

    implicitWidth: 360
    implicitHeight: hasTrack ? column.implicitHeight : 0
    visible: hasTrack

    component TransportButton: Item {
        id: button

        property string symbol
        property real glyphSize
        property string label
        property string command
        property string verb

        anchors.verticalCenter: parent.verticalCenter
        width: glyphSize + 16
        height: width
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: root.nowPlaying.send(command, verb)

        CardSymbol {
            anchors.centerIn: parent
            name: button.symbol
            size: button.glyphSize
            tint: root.primaryColour
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.nowPlaying.send(button.command, button.verb)
        }
    }

    function loadLyrics() {
        if (root.visible && root.hasTrack)
            root.lyrics.loadInfo(root.info)
    }
    onLyricsKeyChanged: loadLyrics()
    onCurrentLineChanged: {
        if (root.visible)
            lineChange.restart()
    }
    onVisibleChanged: loadLyrics()
    Component.onCompleted: loadLyrics()

    Column {
        id: column

        width: parent.width
        spacing: 10

        Row {
            id: header

            objectName: "nowPlayingHeader"
            width: parent.width
            spacing: 12

            Item {
                width: root.artworkSide
                height: root.artworkSide
                anchors.verticalCenter: parent.verticalCenter

                Rectangle {
                    objectName: "artworkPlaceholder"
                    anchors.fill: parent
                    radius: root.artworkRadius
                    visible: !artwork.hasImage
                    color: Qt.rgba(root.primaryColour.r, root.primaryColour.g, root.primaryColour.b, 0.08)
                    CardSymbol {
                        anchors.centerIn: parent
                        name: "music.note"
                        size: 44
                        tint: root.secondaryColour
                    }
                }
                NotchViewImage {
                    id: artwork
                    objectName: "artwork"
                    anchors.fill: parent
                    radius: root.artworkRadius
                    image: root.nowPlaying.artwork
                }

                // Drawn after the artwork's clip, hanging over its corner.
                Item {
                    objectName: "appBadge"
                    visible: badge.hasImage
                    width: root.badgeSide
                    height: root.badgeSide
                    x: parent.width - width + root.badgeOverhang
                    y: parent.height - height + root.badgeOverhang

                    Rectangle {
                        // The badge's shadow.
                        x: 0
                        y: 0.5
                        width: parent.width
                        height: parent.height
                        radius: root.badgeRadius
                        color: Qt.rgba(0, 0, 0, 0.4)
                    }
                    NotchViewImage {
                        id: badge
                        anchors.fill: parent
                        radius: root.badgeRadius
                        image: root.nowPlaying.appIcon
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: root.badgeRadius
                        color: "transparent"
                        border.width: 0.5
                        border.color: Qt.rgba(0, 0, 0, 0.25)
                    }
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - root.artworkSide - header.spacing
                spacing: 3

                Text {
                    objectName: "nowPlayingTitle"
                    width: parent.width
                    text: root.hasTrack ? root.info.title : ""
                    color: root.primaryColour
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "nowPlayingArtist"
                    width: parent.width
                    visible: root.hasTrack && !!root.info.artist
                    text: visible ? root.info.artist : ""
                    color: root.secondaryColour
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Column {
                    id: lyricsBlock

                    objectName: "lyricsBlock"
                    width: parent.width
                    height: root.lyricsHeight
                    spacing: 3
                    visible: root.currentLine >= 0
                    clip: true

                    // A new current line fades in; the texts themselves change at once.
                    NumberAnimation {
                        id: lineChange
                        target: lyricsBlock
                        property: "opacity"
                        from: 0.4
                        to: 1
                        duration: root.lyricsAnimation
                        easing.type: Easing.InOutQuad
                    }

                    Repeater {
                        model: [-1, 0, 1]
                        delegate: Text {
                            id: lyricLine

                            required property int modelData
                            readonly property int lineIndex: root.currentLine + modelData
                            readonly property bool current: modelData === 0
                            readonly property var lines: root.lyrics.lines

                            objectName: "lyricLine" + (modelData + 1)
                            width: parent.width
                            // A row past either end takes no room, so the first line sits on top.
                            visible: lineIndex >= 0 && lineIndex < lines.length
                            text: visible ? lines[lineIndex].text : ""
                            color: current ? root.accentViolet : root.secondaryColour
                            opacity: current ? 1.0 : 0.45
                            font.pixelSize: 12
                            font.weight: current ? Font.DemiBold : Font.Normal
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }

        Item {
            id: bar

            objectName: "progressBar"
            visible: root.showsProgress
            width: parent.width
            height: root.barHeight

            readonly property int percent: Math.floor(root.clampedFraction * 100)

            Accessible.role: Accessible.Slider
            Accessible.name: qsTr("Playback position")
            Accessible.description: qsTr("%1 percent").arg(bar.percent)
            Accessible.onIncreaseAction: bar.seekBy(root.seekStep)
            Accessible.onDecreaseAction: bar.seekBy(-root.seekStep)

            function seekBy(step) {
                const target = root.fraction * root.duration + step * root.duration
                root.nowPlaying.seek(Math.max(0, Math.min(root.duration, target)))
            }

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: root.trackHeight
                radius: height / 2
                color: Qt.rgba(root.primaryColour.r, root.primaryColour.g, root.primaryColour.b, 0.22)
            }
            Rectangle {
                objectName: "progressFill"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width * root.clampedFraction
                height: root.trackHeight
                radius: height / 2
                color: root.accentViolet
            }
            MouseArea {
                anchors.fill: parent
                // Seeks once, where the pointer is let go; nothing while it moves.
                onReleased: mouse => {
                    const x = Math.max(0, Math.min(1, mouse.x / bar.width))
                    root.nowPlaying.seek(x * root.duration)
                }
            }
        }

        Row {
            id: controls

            objectName: "transportRow"
            width: parent.width
            spacing: 18

            TransportButton {
                id: previousButton
                objectName: "previousButton"
                symbol: "backward.fill"
                glyphSize: 16
                label: qsTr("Previous track")
                command: "previous-track"
                verb: "previous track"
            }
            TransportButton {
                id: playPauseButton
                objectName: "playPauseButton"
                symbol: root.playing ? "pause.fill" : "play.fill"
                glyphSize: 20
                label: root.playing ? qsTr("Pause") : qsTr("Play")
                command: "toggle-play-pause"
                verb: "playpause"
            }
            TransportButton {
                id: nextButton
                objectName: "nextButton"
                symbol: "forward.fill"
                glyphSize: 16
                label: qsTr("Next track")
                command: "next-track"
                verb: "next track"
            }

            Item {
                // At least 8 between the buttons and the equalizer, more to fill the row.
                width: Math.max(8, controls.width - equalizer.width - 4 * controls.spacing
                                - (previousButton.width + playPauseButton.width + nextButton.width))
                height: 1
            }

            EqualizerView {
                id: equalizer

                objectName: "nowPlayingEqualizer"
                anchors.verticalCenter: parent.verticalCenter
                audioLevels: root.audioLevels
                playing: root.playing

                // The capture runs only while an equalizer is on screen.
                function tellOnScreen(onScreen) {
                    if (!root.audioLevels || root.audioLevels.eqVisible === onScreen)
                        return
                    root.audioLevels.eqVisible = onScreen
                    root.audioLevels.updateRunning()
                }
                onVisibleChanged: tellOnScreen(visible)
                Component.onCompleted: tellOnScreen(visible)
                Component.onDestruction: tellOnScreen(false)
            }
        }
    }
}

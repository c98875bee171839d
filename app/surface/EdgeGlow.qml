import QtQuick

// A short pulse of coloured light around the edges of the screen: rings of the
// primary colour inside a halo of the secondary one, brightening and fading
// in six steps until it is dark again 1.66 s after it appeared.
Item {
    id: root

    required property color primaryColor
    required property color secondaryColor
    property real level: 0
    // The pulse runs from the moment the glow appears; a still picture of the glow turns it off.
    property bool pulsing: true
    // The pulse has run its course: nothing shows until it starts again.
    property bool dark: false

    readonly property real cornerRadius: 28
    readonly property real edgeInset: 3
    // Qt Quick's software renderer has no blur; a blurred stroke is laid down
    // as rings of falling opacity out to the blur radius.
    readonly property int blurRings: 6
    // How far in from the inset edge the glow lights the screen: the reach of
    // its widest ring. Without a compositor the window is shaped to that band.
    readonly property real bandWidth: Math.max(halo.reach, core.reach, line.reach)

    enabled: false
    Accessible.ignored: true

    // One blurred stroke inside the edge: `lineWidth` wide, softened by `blur`.
    component GlowRing: Item {
        id: ring
        property color strokeColor
        property real lineWidth
        property real blur
        readonly property real reach: lineWidth + blur
        anchors.fill: parent
        Repeater {
            model: ring.blur > 0 ? root.blurRings : 1
            delegate: Rectangle {
                required property int index
                readonly property real spread: ring.blur > 0 ? ring.blur * (index + 1) / root.blurRings : 0
                anchors.fill: parent
                color: "transparent"
                radius: root.cornerRadius
                border.width: ring.lineWidth + spread
                border.color: ring.strokeColor
                opacity: ring.blur > 0 ? 1.6 / root.blurRings * (1 - index / root.blurRings) : 1
            }
        }
    }

    Item {
        anchors.fill: parent
        anchors.margins: root.edgeInset
        opacity: root.level

        GlowRing {
            id: halo
            strokeColor: Qt.rgba(root.secondaryColor.r, root.secondaryColor.g, root.secondaryColor.b, 0.5)
            lineWidth: 38
            blur: 26
        }
        GlowRing {
            id: core
            strokeColor: root.primaryColor
            lineWidth: 12
            blur: 9
        }
        GlowRing {
            id: line
            strokeColor: root.primaryColor
            lineWidth: 2
            blur: 0
        }
    }

    // A new card while the glow is up: the pulse starts again from dark.
    function restart() {
        root.dark = false
        root.level = 0
        if (root.pulsing)
            pulse.restart()
    }

    // The pulse: level to reach, seconds to reach it, each step after the last.
    SequentialAnimation on level {
        id: pulse
        running: root.pulsing
        NumberAnimation { to: 0.95; duration: 120; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 0.2; duration: 350; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 0.7; duration: 140; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 0.1; duration: 350; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 0.42; duration: 140; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 0; duration: 560; easing.type: Easing.InOutQuad }
        onFinished: root.dark = true
    }
}

import QtQuick
import QtQuick.Shapes
import Brevane

// A still, scaled-down picture of the top of a screen with its notch: at rest,
// with a card pinned under the notch, or with Silent mode holding cards back.
// Draws a fixed 500 × 230 scene scaled to its width; the card's buttons do
// nothing. Observes no model.
Item {
    id: root

    // A triage mode's raw value.
    property string mode: "triage"
    // A cardPresentation, or an invalid one for no card.
    property var card: undefined
    property int queuedCount: 0
    property bool showReply: false
    property int heldCount: 0
    // Whether some screen has a notch; the shell knows, the preview only draws it.
    property bool anyScreenHasNotch: false

    readonly property real sceneWidth: 500
    readonly property real sceneHeight: 230
    readonly property real cornerRadius: 12
    readonly property bool hasCard: card !== undefined && card !== null && card.valid === true
    readonly property bool showsCard: NotchViewTexts.previewShowsCard(mode, hasCard)
    readonly property bool holdsCard: NotchViewTexts.previewHoldsCard(mode, hasCard)
    readonly property string accessibilityText: NotchViewTexts.previewAccessibilityText(
        mode, hasCard, hasCard ? card.title : "", heldCount)

    implicitWidth: sceneWidth
    implicitHeight: sceneHeight
    height: width * sceneHeight / sceneWidth

    Accessible.role: Accessible.Graphic
    Accessible.name: accessibilityText

    // One element for assistive technology, its label saying what the picture
    // shows: nothing drawn inside (the card's texts and buttons, the badge) is
    // an element of its own. Qt Quick lifts the children of an ignored item up
    // to its parent, so every item of the scene is ignored, again whenever the
    // card view is made anew.
    function ignoreInside(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const inner = item.children[i]
            inner.Accessible.ignored = true
            ignoreInside(inner)
        }
    }
    Component.onCompleted: ignoreInside(scene)

    NotchViewActions {
        id: inertActions
        inert: true
    }

    Item {
        id: scene
        objectName: "scene"
        width: root.sceneWidth
        height: root.sceneHeight
        transform: Scale { xScale: root.width / root.sceneWidth; yScale: root.width / root.sceneWidth }
        // Qt Quick clips to rectangles only, and a mask needs shaders that the
        // software renderer lacks; so the scene's rounded outline is kept by what
        // reaches its corners: the background and the menu bar are rounded, the
        // header strip is cut short of them, and the glow, the card and the notch
        // stay clear of them.
        clip: true
        enabled: false

        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0.05, 0.04, 0.09, 1) }
                GradientStop { position: 0.6; color: Qt.rgba(0.10, 0.06, 0.23, 1) }
                GradientStop { position: 1; color: Qt.rgba(0.16, 0.11, 0.34, 1) }
            }
        }

        // The warm glow: a 90-point circle hung from the top centre of the scene,
        // moved 165 right and 120 down, blurred by rings of falling opacity.
        Item {
            id: glow
            objectName: "glow"
            readonly property real side: 90
            x: (root.sceneWidth - side) / 2 + 165
            y: 120
            width: side
            height: side
            Repeater {
                model: 8
                delegate: Rectangle {
                    required property int index
                    readonly property real side: glow.side + index * 12
                    x: (glow.side - side) / 2
                    y: (glow.side - side) / 2
                    width: side
                    height: side
                    radius: side / 2
                    color: Qt.rgba(0.95, 0.75, 0.35, 1)
                    opacity: 0.22 / 4 * (1 - index / 8)
                }
            }
        }

        // The menu bar follows the scene's rounded top corners: a rectangle
        // rounded at all four, its lower corners cut off.
        Item {
            objectName: "menuBar"
            width: root.sceneWidth
            height: 24
            clip: true
            Rectangle {
                width: parent.width
                height: parent.height + root.cornerRadius
                radius: root.cornerRadius
                color: Qt.rgba(1, 1, 1, 0.12)
            }
        }

        // The header strip's flares hug the top edge: over the rounded corners
        // they are less than a point thick, and are cut there.
        Item {
            x: root.cornerRadius
            width: root.sceneWidth - 2 * root.cornerRadius
            height: 24
            clip: true
            visible: root.showsCard
            FlaredStrip {
                objectName: "previewHeader"
                x: -root.cornerRadius
                visible: root.showsCard
                width: root.sceneWidth
                height: 24
                inset: 30
                flare: 22
            }
        }

        Column {
            width: root.sceneWidth
            spacing: 0

            Loader {
                objectName: "previewCard"
                anchors.horizontalCenter: parent.horizontalCenter
                active: root.showsCard
                visible: active
                onLoaded: root.ignoreInside(scene)
                sourceComponent: CardView {
                    card: root.card
                    actions: inertActions.actions
                    menuBarHeight: 24
                    queuedCount: root.queuedCount
                    showReply: root.showReply
                    floating: false
                    cardWidth: 440
                }
            }

            NotchShape {
                objectName: "previewNotch"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !root.showsCard
                width: root.anyScreenHasNotch ? 200 : 110
                height: root.anyScreenHasNotch ? 32 : 24
                fillColor: root.anyScreenHasNotch ? "black" : BrevanePalette.halfBlack
            }

            Item { width: 1; height: 10; visible: root.holdsCard }

            Rectangle {
                objectName: "heldBadge"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.holdsCard
                width: badgeRow.implicitWidth + 18
                height: badgeRow.implicitHeight + 8
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.75)
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 5
                    NotchGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "tray.full.fill"
                        pixelSize: 9
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                    Text {
                        objectName: "heldBadgeText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: NotchViewTexts.heldBadgeText(root.heldCount)
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}

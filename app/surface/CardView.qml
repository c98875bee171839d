import QtQuick
import Brevane

// One card, hanging from the notch or floating free.
Item {
    id: root

    required property var card
    required property CardActionsObject actions
    property real menuBarHeight: 0
    property int queuedCount: 0
    property bool showReply: false
    property bool floating: false
    property real cardWidth: 440
    // A passing card lets the pointer through in the notch; the host reads this.
    readonly property bool acceptsPointer: root.card.persistent

    implicitWidth: root.cardWidth
    implicitHeight: 80
}

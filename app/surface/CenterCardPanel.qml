import QtQuick
import Brevane

// The root of the centre card window: the model's current card in its
// floating form, or nothing. Its implicit height is what the window follows.
Item {
    id: root

    required property ActivityModel model
    required property CardActionsObject actions
    property real cardWidth: 440
    // Room around the card for the floating glass's drop shadow (40 wide,
    // 18 down): the window is this much larger than the card on each side.
    readonly property real shadowSide: 20
    readonly property real shadowTop: 2
    readonly property real shadowBottom: 38

    // The card's own size; the window adds the shadow's room around it.
    implicitWidth: root.cardWidth
    implicitHeight: root.model.hasCurrent ? card.implicitHeight : 0

    // The card view is made with the first card and kept.
    Connections {
        target: root.model
        function onCurrentChanged() {
            if (root.model.hasCurrent)
                card.make()
        }
    }
    Component.onCompleted: {
        if (root.model.hasCurrent)
            card.make()
    }

    ViewOnDemand {
        id: card
        view: "CardView.qml"
        viewName: "centerCard"
        x: root.shadowSide
        y: root.shadowTop
        visible: root.model.hasCurrent
        followed: ({
            card: () => root.model.currentCard,
            actions: () => root.actions,
            menuBarHeight: () => 0,
            queuedCount: () => root.model.queuedCount,
            showReply: () => root.model.currentCard.hasReplyHandle,
            floating: () => true,
            cardWidth: () => root.cardWidth,
        })
    }
}

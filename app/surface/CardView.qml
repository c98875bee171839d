import QtQuick
import QtQuick.Controls
import Brevane

// One card, hanging from the notch (`floating` false) or floating free in the
// centre card: picture, texts, queue badge, dismiss button and one row of
// controls. Every value it shows comes finished from the card presentation;
// every control goes through `actions`.
Item {
    id: root

    required property var card
    required property CardActionsObject actions
    property real menuBarHeight: 0
    property int queuedCount: 0
    property bool showReply: false
    property bool floating: false
    property real cardWidth: 440

    // Where it hangs from the notch, a card without controls lets the pointer
    // through; the host switches pointer events off unless this is true.
    readonly property bool acceptsPointer: root.card.takesPointer(root.showReply)
    // Which bottom row shows now.
    readonly property string bottomRow: root.card.bottomRowName(root.showReply)
    readonly property alias replySection: reply

    readonly property real floatingCornerRadius: 22
    readonly property real sheetSpacing: 10
    readonly property real headerSpacing: 12
    readonly property real pictureSide: 30
    readonly property real symbolSize: 22
    readonly property real tileRadius: 9
    readonly property real titleSize: 14
    readonly property real messageSize: 13
    readonly property real messageLineSpacing: 1.5
    readonly property int messageMaxLines: 8
    readonly property real viaSize: 10
    readonly property real badgeTextSize: 11
    readonly property real dismissSymbolSize: 16
    readonly property real dismissFrame: 32
    readonly property real actionLabelSize: 12.5
    readonly property real copyLabelSize: 13
    readonly property real actionRowSpacing: 18
    readonly property real automationBadgeSymbolSize: 8
    readonly property real automationBadgeTextSize: 9
    readonly property real automationBadgeTracking: 0.6

    implicitWidth: root.cardWidth
    implicitHeight: spacer.height + sheet.height

    // A new card in the same view: the reply state starts again.
    property string cardId: root.card.id
    onCardIdChanged: reply.resetForNewCard()

    Item {
        id: spacer
        width: root.cardWidth
        // The sheet starts one point above the bottom of the menu-bar strip, under the notch.
        height: root.floating ? 0 : Math.max(0, root.menuBarHeight - 1)
    }

    PanelGlass {
        id: sheet
        objectName: "cardSheet"
        y: spacer.height
        width: root.cardWidth
        height: content.implicitHeight + 12 + 16
        fill: root.card.sheetColor
        topRadius: root.floating ? root.floatingCornerRadius : 0
        emphasized: root.card.emphasized

        Column {
            id: content
            x: 18
            y: 12
            width: root.cardWidth - 36
            spacing: root.sheetSpacing

            Row {
                id: header
                width: content.width
                spacing: root.headerSpacing

                Item {
                    id: picture
                    objectName: "cardPicture"
                    width: root.pictureSide
                    height: root.pictureSide
                    Accessible.ignored: true

                    Rectangle {
                        objectName: "symbolTile"
                        anchors.fill: parent
                        visible: !photo.visible && root.card.showsSymbolTile
                        radius: root.tileRadius
                        color: Qt.rgba(1, 1, 1, 0.08)
                        border.color: Qt.rgba(1, 1, 1, 0.14)
                        border.width: 0.5
                    }
                    CardSymbol {
                        objectName: "cardSymbol"
                        anchors.centerIn: parent
                        visible: !photo.visible
                        name: root.card.symbol
                        size: root.symbolSize
                        tint: root.card.primaryColor
                    }
                    Image {
                        id: photo
                        objectName: "contactPhoto"
                        anchors.fill: parent
                        visible: status === Image.Ready
                        source: root.card.imageSource
                        cache: false
                        asynchronous: false
                        fillMode: Image.PreserveAspectCrop
                        sourceSize.width: root.pictureSide * 2
                        sourceSize.height: root.pictureSide * 2
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: photo.visible
                        radius: width / 2
                        color: "transparent"
                        border.color: Qt.rgba(1, 1, 1, 0.25)
                        border.width: 0.5
                    }
                }

                Column {
                    id: texts
                    objectName: "cardTexts"
                    width: header.width - picture.width - header.spacing
                           - (badge.visible ? badge.width + header.spacing : 0)
                           - (dismissButton.visible ? dismissButton.width - 8 + header.spacing : 0)
                    spacing: 3
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.card.textAccessibleName

                    Text {
                        objectName: "cardTitle"
                        width: texts.width
                        text: root.card.title
                        font.pixelSize: root.titleSize
                        font.weight: Font.DemiBold
                        color: root.card.primaryColor
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        Accessible.ignored: true
                    }

                    Rectangle {
                        id: automationBadge
                        objectName: "automationBadge"
                        visible: root.card.isAutomation
                        width: badgeRow.implicitWidth + 12
                        height: badgeRow.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, 0.1)
                        border.color: Qt.rgba(1, 1, 1, 0.18)
                        border.width: 0.5
                        Accessible.ignored: true
                        ToolTip.text: "Posted by a script or app on this computer, not a message Brevane read"
                        ToolTip.visible: automationHover.hovered

                        HoverHandler {
                            id: automationHover
                        }
                        Row {
                            id: badgeRow
                            anchors.centerIn: parent
                            spacing: 4
                            CardSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "terminal.fill"
                                size: root.automationBadgeSymbolSize
                                tint: BrevanePalette.systemSecondary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Automation"
                                font.pixelSize: root.automationBadgeTextSize
                                font.weight: Font.DemiBold
                                font.letterSpacing: root.automationBadgeTracking
                                color: BrevanePalette.systemSecondary
                                textFormat: Text.PlainText
                            }
                        }
                    }

                    Text {
                        objectName: "cardMessage"
                        visible: root.card.hasMessage
                        width: texts.width
                        text: root.card.message
                        font.pixelSize: root.messageSize
                        lineHeightMode: Text.FixedHeight
                        lineHeight: fontMetrics.height + root.messageLineSpacing
                        color: root.card.secondaryColor
                        wrapMode: Text.Wrap
                        maximumLineCount: root.messageMaxLines
                        elide: Text.ElideRight
                        // No alignment set: every line, the wrapped last one
                        // too, follows the text's own direction, as the title does.
                        textFormat: Text.PlainText
                        Accessible.ignored: true

                        // The text font's own lines: the emoji font before it would measure them.
                        FontMetrics {
                            id: fontMetrics
                            font.family: EmojiFont.textFamily
                            font.pixelSize: root.messageSize
                        }
                    }

                    Text {
                        objectName: "cardVia"
                        visible: root.card.viaText.length > 0
                        width: texts.width
                        text: root.card.viaText
                        font.pixelSize: root.viaSize
                        color: Qt.rgba(root.card.secondaryColor.r, root.card.secondaryColor.g,
                                       root.card.secondaryColor.b, root.card.secondaryColor.a * 0.75)
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                        Accessible.ignored: true
                    }
                }

                Rectangle {
                    id: badge
                    objectName: "queueBadge"
                    visible: root.queuedCount > 0
                    width: badgeText.implicitWidth + 14
                    height: badgeText.implicitHeight + 6
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.12)
                    border.color: Qt.rgba(1, 1, 1, 0.2)
                    border.width: 0.5
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.card.queueBadgeAccessibleName(root.queuedCount)
                    ToolTip.text: root.card.queueBadgeToolTip(root.queuedCount)
                    ToolTip.visible: badgeHover.hovered

                    HoverHandler {
                        id: badgeHover
                    }
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: root.card.queueBadgeText(root.queuedCount)
                        font.pixelSize: root.badgeTextSize
                        font.weight: Font.DemiBold
                        color: root.card.secondaryColor
                        textFormat: Text.PlainText
                        Accessible.ignored: true
                    }
                }

                AbstractButton {
                    id: dismissButton
                    objectName: "dismissButton"
                    visible: root.card.persistent
                    width: root.dismissFrame
                    height: root.dismissFrame
                    // Reaches 8 points into the sheet's top trailing corner.
                    y: -8
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Dismiss"
                    onClicked: root.actions.dismiss(root.card)
                    contentItem: Item {
                        CardSymbol {
                            anchors.centerIn: parent
                            name: "xmark.circle.fill"
                            size: root.dismissSymbolSize
                            tint: root.card.secondaryColor
                        }
                    }
                }
            }

            ReplyField {
                id: reply
                objectName: "replySection"
                width: content.width
                visible: root.bottomRow === "reply"
                opacity: visible ? 1 : 0
                card: root.card
                actions: root.actions
                secondaryColor: root.card.secondaryColor
                accentColor: root.card.accentColor
                Behavior on opacity {
                    NumberAnimation {
                        duration: 200
                    }
                }
            }

            Item {
                objectName: "openAndMailRow"
                visible: root.bottomRow === "openAndMail"
                width: content.width
                height: openRow.implicitHeight + 4

                Row {
                    id: openRow
                    anchors.centerIn: parent
                    spacing: root.actionRowSpacing

                    Text {
                        objectName: "unopenableNote"
                        visible: root.card.unopenableText !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.card.unopenableText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: root.card.secondaryColor
                    }
                    CardActionButton {
                        objectName: "openButton"
                        visible: root.card.hasOpenButton
                        text: root.card.openButtonLabel
                        symbol: "arrowshape.turn.up.left.fill"
                        tint: root.card.accentColor
                        onClicked: root.actions.openURL(root.card)
                    }
                    CardActionButton {
                        objectName: "markReadButton"
                        visible: root.card.hasEmailButtons
                        text: "Mark Read"
                        symbol: "envelope.open.fill"
                        tint: root.card.accentColor
                        Accessible.name: "Mark email as read"
                        onClicked: root.actions.markRead(root.card)
                    }
                    CardActionButton {
                        objectName: "archiveButton"
                        visible: root.card.hasEmailButtons
                        text: "Archive"
                        symbol: "archivebox.fill"
                        tint: root.card.accentColor
                        Accessible.name: "Archive email, moving it to your mail server's archive mailbox"
                        ToolTip.text: "Move this message out of the inbox, into your mail server's Archive (All Mail on Gmail)"
                        ToolTip.visible: hovered
                        onClicked: root.actions.archive(root.card)
                    }
                }
            }

            Item {
                objectName: "timerRow"
                visible: root.bottomRow === "timer"
                width: content.width
                height: timerButtons.implicitHeight + 4

                Row {
                    id: timerButtons
                    anchors.centerIn: parent
                    spacing: root.actionRowSpacing

                    Repeater {
                        model: root.card.timerButtons
                        delegate: CardActionButton {
                            required property var modelData
                            required property int index
                            objectName: "timerButton" + index
                            text: modelData.label
                            symbol: modelData.symbol
                            tint: root.card.accentColor
                            onClicked: root.actions.timer(root.card, modelData.action)
                        }
                    }
                }
            }

            CardActionButton {
                objectName: "copyButton"
                visible: root.bottomRow === "copy"
                text: root.card.copyLabel
                symbol: "doc.on.doc.fill"
                tint: root.card.accentColor
                labelSize: root.copyLabelSize
                labelWeight: Font.DemiBold
                Accessible.name: root.card.copyAccessibleName
                onClicked: root.actions.copyCode(root.card)
            }
        }
    }
}

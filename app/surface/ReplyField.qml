import QtQuick
import QtQuick.Controls
import Brevane

// The reply section of a card with a reply handle: the field, the suggestion
// button when the actions offer one, the send button, the waiting text and
// the chips. Its state lives as long as the card view that holds it, so typed
// text and chips survive while the host hides the section.
Column {
    id: root

    required property var card
    required property CardActionsObject actions
    required property color secondaryColor
    required property color accentColor

    // View state: the typed text, the chips, the waiting flag and the number
    // of the newest suggestion request (answers to any other are dropped).
    property alias replyText: field.text
    property var suggestions: []
    property bool suggesting: false
    property int suggestRequest: 0
    readonly property bool replyFocused: field.activeFocus

    readonly property real fieldHeight: 26
    readonly property real fieldRadius: 8
    readonly property real fieldTextSize: 12.5
    readonly property real sparklesSize: 18
    readonly property real sendSize: 24
    readonly property real waitingTextSize: 11
    readonly property color focusBorder: Qt.rgba(BrevanePalette.accentViolet.r, BrevanePalette.accentViolet.g,
                                                 BrevanePalette.accentViolet.b, 0.9)
    readonly property color restingBorder: Qt.rgba(1, 1, 1, 0.16)
    readonly property bool canSend: root.actions.replyAvailable && root.actions.canSend(field.text)

    // A new card: the field and chips empty (or the field holding the card's
    // draft, a reply that did not send), the waiting ended, and any answer still
    // on its way for the previous card dropped. Typing meant for the previous
    // card ends with it: the field gives up the keyboard.
    function resetForNewCard() {
        root.suggestions = [];
        field.text = root.card.replyDraft;
        field.focus = false;
        root.suggesting = false;
        root.suggestRequest += 1;
    }

    function send() {
        if (!root.actions.sendReply(root.card, field.text))
            return;
        field.text = "";
        root.suggestions = [];
        root.actions.dismiss(root.card);
    }

    function suggest() {
        root.suggestRequest += 1;
        root.suggesting = true;
        root.suggestions = [];
        root.actions.suggest(root.card, root, root.suggestRequest);
    }

    spacing: 8

    Component.onCompleted: field.text = root.card.replyDraft

    Connections {
        target: root.actions
        function onSuggestionsReady(requester, request, list) {
            if (requester !== root || request !== root.suggestRequest)
                return;
            root.suggestions = list;
            root.suggesting = false;
        }
    }

    Row {
        id: inputRow
        width: root.width
        spacing: 8

        TextField {
            id: field
            objectName: "replyField"
            width: inputRow.width - (suggestButton.visible ? suggestButton.width + inputRow.spacing : 0)
                   - sendButton.width - inputRow.spacing
            height: root.fieldHeight
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 9
            rightPadding: 9
            topPadding: 0
            bottomPadding: 0
            // Without a way to send, the field says why instead of taking text.
            enabled: root.actions.replyAvailable
            placeholderText: root.actions.replyPlaceholder
            placeholderTextColor: BrevanePalette.systemSecondary
            color: "white"
            font.pixelSize: root.fieldTextSize
            verticalAlignment: TextInput.AlignVCenter
            Accessible.name: "Reply"
            onAccepted: root.send()
            background: Rectangle {
                radius: root.fieldRadius
                color: Qt.rgba(0, 0, 0, 0.28)
                border.width: 1
                border.color: root.replyFocused ? root.focusBorder : root.restingBorder
            }
        }

        AbstractButton {
            id: suggestButton
            objectName: "suggestButton"
            visible: root.actions.hasSuggest
            enabled: !root.suggesting
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            implicitWidth: root.sparklesSize + 4
            implicitHeight: root.sparklesSize + 4
            Accessible.name: "Suggest replies"
            ToolTip.visible: hovered
            ToolTip.text: "Suggest replies with your AI model"
            onClicked: root.suggest()
            contentItem: CardSymbol {
                name: "sparkles"
                size: root.sparklesSize
                tint: root.suggesting ? Qt.rgba(root.secondaryColor.r, root.secondaryColor.g, root.secondaryColor.b,
                                                root.secondaryColor.a * 0.5) : root.accentColor
            }
        }

        AbstractButton {
            id: sendButton
            objectName: "sendButton"
            enabled: root.canSend
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            implicitWidth: root.sendSize + 2
            implicitHeight: root.sendSize + 2
            Accessible.name: "Send reply"
            onClicked: root.send()
            contentItem: CardSymbol {
                name: "arrow.up.circle.fill"
                size: root.sendSize
                tint: root.canSend ? root.accentColor : root.secondaryColor
            }
        }
    }

    Text {
        objectName: "suggestingText"
        visible: root.suggesting
        text: "Thinking…"
        font.pixelSize: root.waitingTextSize
        color: BrevanePalette.systemSecondary
        textFormat: Text.PlainText
    }

    SuggestionChips {
        objectName: "suggestionChips"
        width: root.width
        visible: root.suggestions.length > 0
        suggestions: root.suggestions
        onChosen: text => field.text = text
    }
}

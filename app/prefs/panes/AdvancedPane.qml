import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// Scripts and coding agents: posting through the URL scheme, the local API's
// address and token, each offered agent's hook setup with its test, and the
// switches that let a person text themselves to try VIP cards.
SettingsPage {
    id: root

    required property PreferencesModel prefs
    readonly property AdvancedPaneModel advanced: prefs.advanced
    readonly property VIPListModel vips: prefs.textVIPs
    readonly property bool dark: appearance.window.hslLightness < 0.5

    title: prefs.page.title
    subtitle: prefs.page.subtitle
    symbol: prefs.page.symbol
    tintName: prefs.page.tint

    SystemPalette {
        id: appearance
    }

    SettingsSection {
        objectName: "postToNotchCard"
        label: "Post to the notch"
        symbol: "terminal.fill"
        tintName: "brown"

        TextEdit {
            objectName: "postExample"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font.pixelSize: 11
            color: appearance.placeholderText
            text: "Anything on your computer can post to the notch. Try it in a terminal:\nxdg-open \"brevane://post?title=Hello&message=It%20works\""
        }
        Button {
            objectName: "openApiDocs"
            text: "Open the API docs"
            enabled: root.advanced.apiDocsAvailable
            onClicked: root.advanced.openAPIDocs()
        }
    }

    SettingsSection {
        objectName: "localAPICard"
        label: "Local API"
        symbol: "key.fill"
        tintName: "brown"
        // The token is held only while the card is on screen. Closing the window only hides it, so
        // the token (revealed or not) is forgotten then too, and read again, masked, when it shows.
        readonly property bool onScreen: Window.window !== null && Window.visibility !== Window.Hidden
        onOnScreenChanged: onScreen ? root.advanced.loadAPIToken() : root.advanced.forgetAPIToken()
        Component.onCompleted: {
            if (onScreen)
                root.advanced.loadAPIToken();
        }
        Component.onDestruction: root.advanced.forgetAPIToken()

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Endpoint"
                font.pixelSize: 12
                font.family: "monospace"
                color: appearance.windowText
            }
            Item {
                Layout.fillWidth: true
            }
            TextEdit {
                objectName: "apiEndpoint"
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                text: "http://127.0.0.1:17893/"
                font.pixelSize: 12
                font.family: "monospace"
                color: appearance.windowText
            }
        }
        RowLayout {
            objectName: "apiTokenRow"
            Layout.fillWidth: true
            spacing: 8
            Text {
                text: "Token"
                font.pixelSize: 12
                color: appearance.windowText
            }
            // The token takes the room the buttons leave and wraps within it: a revealed token
            // is wider than the card at the window's narrowest.
            TokenSelectable {
                objectName: "apiToken"
                Layout.fillWidth: true
                Layout.minimumWidth: 40
                selectable: root.advanced.apiTokenRevealed
                text: root.advanced.tokenText
                wrapMode: TextEdit.WrapAnywhere
                horizontalAlignment: TextEdit.AlignRight
                font.pixelSize: 11
                font.family: "monospace"
                color: appearance.placeholderText
            }
            Button {
                objectName: "revealToken"
                enabled: root.advanced.apiToken !== ""
                text: root.advanced.revealButtonText
                onClicked: root.advanced.toggleRevealed()
            }
            Button {
                objectName: "copyToken"
                enabled: root.advanced.apiToken !== ""
                text: root.advanced.copyButtonText
                onClicked: root.advanced.copyAPIToken()
            }
        }
        SettingsNote {
            objectName: "tokenProblem"
            visible: text !== ""
            tone: "warning"
            text: root.advanced.tokenProblem
        }
        SettingsNote {
            text: "Send it as Authorization: Bearer <token>. Anything holding it can post cards, add a reply field and mark a card urgent, so treat it like a password."
        }
    }

    SettingsSection {
        objectName: "codingAgentsCard"
        label: "Coding agents"
        symbol: "hammer.fill"
        tintName: "orange"

        SettingsNote {
            text: "Claude Code can tell Brevane when a session finishes or needs your OK. These cards get through whenever urgent messages do, and stay off screen while the agent's app is in front."
        }
        Repeater {
            model: root.advanced.agentRows
            delegate: ColumnLayout {
                id: agent
                required property var modelData
                property bool expanded: false
                objectName: "agentRow"
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        text: agent.modelData.displayName
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: appearance.windowText
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "copySetup"
                        text: agent.modelData.copyButtonText
                        onClicked: root.advanced.copyAgentSetup(agent.modelData.source)
                    }
                    Button {
                        objectName: "testAgent"
                        text: agent.modelData.testButtonText
                        enabled: agent.modelData.testEnabled
                        ToolTip.visible: hovered
                        ToolTip.text: "Runs the same command your agent will, with a sample finish"
                        onClicked: root.advanced.runAgentTest(agent.modelData.source)
                    }
                }
                SettingsNote {
                    text: agent.modelData.configNote
                }
                Button {
                    objectName: "showSetup"
                    flat: true
                    font.pixelSize: 11
                    text: (agent.expanded ? "\u25BE " : "\u25B8 ") + "Show the setup"
                    onClicked: agent.expanded = !agent.expanded
                }
                Rectangle {
                    visible: agent.expanded
                    Layout.fillWidth: true
                    implicitHeight: snippetView.implicitHeight + 16
                    radius: 6
                    color: Qt.rgba(0, 0, 0, 0.25)
                    ScrollView {
                        id: snippetView
                        anchors.fill: parent
                        anchors.margins: 8
                        ScrollBar.horizontal.policy: ScrollBar.AlwaysOn
                        TextEdit {
                            objectName: "snippet"
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.NoWrap
                            text: agent.modelData.snippet
                            font.pixelSize: 10
                            font.family: "monospace"
                            color: appearance.windowText
                        }
                    }
                }
                SettingsNote {
                    objectName: "agentStatus"
                    visible: agent.modelData.status !== ""
                    tone: agent.modelData.status === "shown" ? "confirmation" : agent.modelData.status === "didNotArrive" ? "warning" : ""
                    text: agent.modelData.statusText
                }
            }
        }
    }

    SettingsSection {
        objectName: "testingCard"
        label: "Testing"
        symbol: "checkmark.seal.fill"
        tintName: "gray"

        Repeater {
            model: root.vips
            delegate: SettingsToggle {
                required property int index
                required property string displayName
                required property string phone
                required property bool isSelf
                objectName: "selfToggle"
                text: displayName + "\n" + phone
                checked: isSelf
                onToggled: on => root.vips.setSelf(index, on)
            }
        }
        SettingsNote {
            objectName: "testingNote"
            text: root.vips && root.vips.count > 0 ? "Switch on your own number or email to see texts you send yourself as VIP cards." : "Add yourself as a Text VIP, then switch it on here to try VIP cards by texting yourself."
        }
    }
}

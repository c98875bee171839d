import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// One mailbox of the Email VIPs pane: its header with the remove button, the
// provider, the address, the Google sign-in (Gmail), the app password, a
// custom server and the provider's app-password page. What shows comes from
// the mailbox list's finished values.
Rectangle {
    id: card

    required property int index
    required property string title
    required property string removeLabel
    required property int providerIndex
    required property string advice
    required property bool showAdvice
    required property string address
    required property string addressPlaceholder
    required property string googleForm
    required property bool refusedWarning
    required property string signInButtonText
    required property bool signInEnabled
    required property string signInError
    required property string signInResult
    required property bool signInResultOk
    required property bool showPassword
    required property string password
    required property string passwordWarning
    required property bool showCustomServer
    required property string host
    required property string port
    required property bool showAppPasswordButton
    property MailboxListModel mailboxes
    property bool dark: false

    objectName: "mailboxCard"
    implicitHeight: editor.implicitHeight + 20
    radius: 8
    color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.04)

    SystemPalette {
        id: appearance
    }

    ColumnLayout {
        id: editor
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            CardSymbol {
                name: "tray.fill"
                size: 12
                tint: appearance.placeholderText
            }
            Text {
                objectName: "mailboxTitle"
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: appearance.windowText
            }
            ToolButton {
                objectName: "mailboxRemove"
                Accessible.name: card.removeLabel
                ToolTip.visible: hovered
                ToolTip.text: "Remove this mailbox. Its saved password is deleted too."
                onClicked: card.mailboxes.removeMailbox(card.index)
                contentItem: CardSymbol {
                    name: "trash"
                    size: 13
                    tint: SettingsKit.named("red", card.dark)
                }
            }
        }
        SettingsPicker {
            objectName: "mailboxProvider"
            text: "Provider"
            options: card.mailboxes.providerTitles.map((title, index) => ({
                        "text": title,
                        "value": index
                    }))
            value: card.providerIndex
            onPicked: index => card.mailboxes.setProvider(card.index, index)
        }
        SettingsNote {
            objectName: "mailboxAdvice"
            visible: card.showAdvice
            text: card.advice
        }
        TextField {
            objectName: "mailboxAddress"
            Layout.fillWidth: true
            placeholderText: card.addressPlaceholder
            text: card.address
            onTextEdited: card.mailboxes.setAddress(card.index, text)
        }

        // Google sign-in (Gmail only): signed in, taken by another mailbox, or the sign-in button.
        ColumnLayout {
            objectName: "googleSignedIn"
            visible: card.googleForm === "signedIn"
            Layout.fillWidth: true
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                CardSymbol {
                    name: "checkmark.seal.fill"
                    size: 13
                    tint: SettingsKit.named("green", card.dark)
                }
                Text {
                    text: "Signed in with Google"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: appearance.windowText
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "googleSignOut"
                    text: "Sign out"
                    onClicked: card.mailboxes.signOut(card.index)
                }
            }
            SettingsNote {
                objectName: "googleResult"
                visible: card.signInResult !== ""
                tone: card.signInResultOk ? "confirmation" : "error"
                text: card.signInResult
            }
            SettingsNote {
                text: "Brevane connects to this mailbox with a Google sign-in token. No app password needed. Signing out here also cancels Brevane's access at Google."
            }
        }
        SettingsNote {
            objectName: "googleTaken"
            visible: card.googleForm === "taken"
            text: "Another mailbox is already using Google sign-in. Additional Gmail accounts connect with an app password."
        }
        ColumnLayout {
            objectName: "googleSignIn"
            visible: card.googleForm === "signIn"
            Layout.fillWidth: true
            SettingsNote {
                objectName: "googleRefused"
                visible: card.refusedWarning
                tone: "warning"
                text: "Google stopped accepting Brevane's sign-in for this mailbox. It expired, or access was removed in your Google Account. Sign in again to keep watching it."
            }
            Button {
                objectName: "googleSignInButton"
                text: card.signInButtonText
                enabled: card.signInEnabled
                onClicked: card.mailboxes.signIn(card.index)
            }
            SettingsNote {
                objectName: "googleError"
                visible: card.signInError !== ""
                tone: "error"
                text: card.signInError
            }
            SettingsNote {
                text: "Enter the Gmail address above first. Sign-in opens your browser; an app password works too."
            }
        }

        TextField {
            objectName: "mailboxPassword"
            visible: card.showPassword
            Layout.fillWidth: true
            placeholderText: "App password"
            echoMode: TextInput.Password
            text: card.password
            onTextEdited: card.mailboxes.setPassword(card.index, text)
        }
        SettingsNote {
            objectName: "mailboxPasswordWarning"
            visible: card.showPassword && card.passwordWarning !== ""
            tone: "warning"
            text: card.passwordWarning
        }
        RowLayout {
            objectName: "customServer"
            visible: card.showCustomServer
            Layout.fillWidth: true
            spacing: 8
            TextField {
                objectName: "mailboxHost"
                Layout.fillWidth: true
                placeholderText: "imap.example.com"
                text: card.host
                onTextEdited: card.mailboxes.setHost(card.index, text)
            }
            TextField {
                objectName: "mailboxPort"
                Layout.preferredWidth: 70
                placeholderText: "993"
                text: card.port
                onTextEdited: card.mailboxes.setPort(card.index, text)
            }
        }
        SettingsNote {
            visible: card.showCustomServer
            text: "IMAP over TLS only. Leave the port blank for 993."
        }
        Button {
            objectName: "createAppPassword"
            visible: card.showAppPasswordButton
            text: "Create an app password"
            onClicked: card.mailboxes.openAppPasswordPage(card.index)
        }
    }
}

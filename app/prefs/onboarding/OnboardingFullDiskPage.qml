import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// Whether texts can reach Brevane: the phone link (KDE Connect) and its phone,
// live from the permissions model, with the steps to install and pair; a copied
// Messages database counts too, and where its folder is there, the page opens it
// and offers a relaunch.
RowLayout {
    id: root

    required property OnboardingModel guide
    readonly property bool access: guide.perms.fullDiskAccess
    readonly property bool folderShown: !access && guide.perms.messagesFolderPresent

    spacing: 28

    SystemPalette {
        id: appearance
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: 32
        Layout.topMargin: 30
        Layout.alignment: Qt.AlignTop
        spacing: 14

        Text {
            Layout.fillWidth: true
            text: "First, connect your phone"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.bold: true
            color: appearance.windowText
        }
        Text {
            Layout.fillWidth: true
            text: "That's the only way to catch a text from someone who matters. Your texts live on your phone; KDE Connect brings them to this computer over your own network. Nothing is uploaded, nothing is sent anywhere, and there is no account."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: appearance.placeholderText
        }
        Text {
            objectName: "fullDiskSteps"
            visible: !root.access
            Layout.fillWidth: true
            text: "1. Install KDE Connect on this computer (on Debian and Ubuntu: sudo apt install kdeconnect) and start it.\n2. Install KDE Connect on your Android phone, from Google Play or F-Droid.\n3. On the phone, open KDE Connect, pick this computer and tap Request pairing; accept the request here.\n4. In KDE Connect on the phone, allow the SMS and notification permissions it asks for.\n5. Come back here: this page follows the connection as it happens."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: appearance.placeholderText
        }
        RowLayout {
            objectName: "messagesFolderRow"
            visible: root.folderShown
            spacing: 8
            Button {
                id: openButton
                objectName: "openFolderButton"
                text: "Open Messages Folder"
                highlighted: true
                onClicked: root.guide.perms.openPrivacyPane("Privacy_AllFiles")
            }
            Button {
                objectName: "relaunchButton"
                text: "Relaunch Brevane"
                onClicked: root.guide.relaunch()
            }
        }
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: root.folderShown && root.visible
            onActivated: openButton.clicked()
        }
        StatusLine {
            objectName: "phoneLinkState"
            visible: !root.access
            Layout.fillWidth: true
            status: "missing"
            text: root.guide.perms.phoneLinkStatus
        }
        Text {
            visible: !root.access
            Layout.fillWidth: true
            objectName: "fullDiskNote"
            text: root.folderShown ? "Brevane runs without a phone, but VIP texts and codes stay off until one is connected. A copied Messages database in ~/Library/Messages works too: Open Messages Folder shows where it goes. GNOME's GSConnect isn't supported." : "Brevane runs without a phone, but VIP texts and codes stay off until one is connected. A Messages database copied to ~/Library/Messages/chat.db works too. GNOME's GSConnect isn't supported."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: appearance.placeholderText
        }
        StatusLine {
            objectName: "fullDiskGranted"
            visible: root.access
            Layout.fillWidth: true
            status: "granted"
            text: root.guide.perms.phoneLinkStatus
        }
        Item {
            Layout.fillHeight: true
        }
    }

    ColumnLayout {
        Layout.preferredWidth: 360
        Layout.rightMargin: 32
        Layout.topMargin: 30
        Layout.alignment: Qt.AlignTop
        spacing: 8

        NotchPreview {
            Layout.fillWidth: true
            mode: "everything"
            card: NotchViewTexts.sampleCard()
            heldCount: 1
            Layout.preferredHeight: width * 230 / 500
            opacity: root.access ? 1 : 0.55
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "This is what you'll see."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: appearance.placeholderText
        }
    }
}

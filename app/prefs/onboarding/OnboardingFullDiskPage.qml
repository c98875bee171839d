import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// Whether Brevane can read the Messages database, live from the permissions
// model's polling, with the folder to open and a relaunch.
RowLayout {
    id: root

    required property OnboardingModel guide
    readonly property bool access: guide.perms.fullDiskAccess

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
            text: "First, Brevane needs to read Messages"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.bold: true
            color: appearance.windowText
        }
        Text {
            Layout.fillWidth: true
            text: "That's the only way to catch a text from someone who matters. Brevane reads the Messages database on this computer. Nothing is uploaded, nothing is sent anywhere, and there is no account."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: appearance.placeholderText
        }
        Text {
            objectName: "fullDiskSteps"
            visible: !root.access
            Layout.fillWidth: true
            text: "1. Click Open Messages Folder below.\n2. Check that chat.db is there, in ~/Library/Messages.\n3. Make it readable for your user if it isn't.\n4. Come back here, or click Relaunch Brevane if the change doesn't take."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: appearance.placeholderText
        }
        RowLayout {
            visible: !root.access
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
            enabled: !root.access && root.visible
            onActivated: openButton.clicked()
        }
        Text {
            visible: !root.access
            Layout.fillWidth: true
            text: "Brevane runs without access to the Messages database, but VIP texts and codes stay off until it can read it."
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
            text: "The Messages database is readable. Brevane is watching Messages."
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

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// "Let's prove it works": waits for the person's own text, or offers a sample card.
RowLayout {
    id: root

    required property TestTextPageModel page
    required property PermissionsModel perms
    readonly property bool waiting: page.state === "waiting"

    spacing: 26

    SystemPalette {
        id: appearance
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: 30
        Layout.topMargin: 26
        Layout.alignment: Qt.AlignTop
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: "Let's prove it works"
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
            color: appearance.windowText
        }
        Text {
            objectName: "testSubtitle"
            Layout.fillWidth: true
            text: root.perms.fullDiskAccess
                ? "Send a text from your phone, to yourself or anyone. Anything at all. It should land in your notch in a couple of seconds."
                : "No phone is connected through KDE Connect, so the texts test can't run. You can still see the notch render a card."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: appearance.placeholderText
        }
        RowLayout {
            objectName: "waitingRow"
            visible: root.page.showSpinner
            Layout.topMargin: 6
            spacing: 8
            BusyIndicator {
                running: parent.visible
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            Text {
                text: "Waiting for your text…"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: appearance.placeholderText
            }
        }
        ColumnLayout {
            visible: root.page.showFallback
            Layout.topMargin: 8
            spacing: 6
            Button {
                objectName: "fallbackButton"
                text: "Post a test card instead"
                onClicked: root.page.useFallback()
            }
            Text {
                Layout.fillWidth: true
                objectName: "fallbackNote"
                text: root.perms.fullDiskAccess ? "That proves the notch working. Your texts will pin there as they arrive." : "That proves the notch working. Texts will come through once your phone is connected through KDE Connect."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: appearance.placeholderText
            }
        }
        StatusLine {
            objectName: "arrivedLine"
            visible: root.page.state === "arrived"
            Layout.topMargin: 6
            Layout.fillWidth: true
            status: "granted"
            text: root.perms.phoneName !== "" ? "It landed in your notch. That was the real pipeline: your text, from your phone, pinned up top." : "It landed in your notch. That was the real pipeline: your text, read from Messages, pinned up top."
        }
        StatusLine {
            objectName: "fallbackLine"
            visible: root.page.state === "fallbackUsed"
            Layout.topMargin: 6
            Layout.fillWidth: true
            status: "granted"
            text: root.perms.fullDiskAccess ? "That's the notch working. Your texts will pin there as they arrive." : "That's the notch working. Texts will come through once your phone is connected through KDE Connect."
        }
        Item {
            Layout.fillHeight: true
        }
    }

    ColumnLayout {
        Layout.preferredWidth: 330
        Layout.rightMargin: 30
        Layout.topMargin: 26
        Layout.alignment: Qt.AlignTop
        spacing: 8

        NotchPreview {
            Layout.fillWidth: true
            Layout.preferredHeight: width * 230 / 500
            mode: "everything"
            heldCount: 1
            opacity: root.waiting ? 1 : 0.45
        }
        RowLayout {
            visible: !root.waiting
            Layout.alignment: Qt.AlignHCenter
            spacing: 5
            CardSymbol {
                name: "arrow.up"
                size: 11
                tint: SettingsKit.accentFixed
            }
            Text {
                text: "Look at your real notch"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: SettingsKit.accentFixed
            }
        }
    }
}

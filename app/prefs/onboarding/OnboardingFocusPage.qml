import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// How a Focus of the desktop drives Brevane: the bus call that applies its filter.
RowLayout {
    id: root

    required property OnboardingModel guide
    readonly property bool used: guide.perms.focusFilterUsed

    spacing: 28

    SystemPalette {
        id: appearance
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: 32
        Layout.topMargin: 30
        spacing: 14

        Text {
            Layout.fillWidth: true
            text: "Now tell Brevane when to hold"
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
            color: appearance.windowText
        }
        Text {
            Layout.fillWidth: true
            text: "Your desktop's Focus modes are what switch Brevane. Turn on Work Focus and Brevane starts holding what you told it to hold. Turn it off and everything that waited comes back, counted. Nothing else moves the mode, so this is the step that turns the whole thing on."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: appearance.placeholderText
        }
        StatusLine {
            objectName: "focusGranted"
            visible: root.used
            Layout.fillWidth: true
            status: "granted"
            text: "A Focus is driving Brevane. That's the setup done."
        }
        Text {
            visible: root.used
            Layout.fillWidth: true
            text: "Add the filter to another Focus any time, from Preferences › Triage."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: appearance.placeholderText
        }
        Text {
            objectName: "focusSteps"
            visible: !root.used
            Layout.fillWidth: true
            text: root.guide.focusSetupSteps
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: appearance.placeholderText
        }
        Button {
            id: copyButton
            objectName: "copyFocusCommand"
            visible: !root.used
            property bool copied: false
            text: copied ? "Copied" : "Copy Focus Command"
            highlighted: true
            onClicked: {
                root.guide.copyFocusCommand();
                copied = true;
                copiedTimer.restart();
            }
            Timer {
                id: copiedTimer
                interval: 2000
                onTriggered: copyButton.copied = false
            }
        }
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: !root.used && root.visible
            onActivated: copyButton.clicked()
        }
        Text {
            visible: !root.used
            Layout.fillWidth: true
            text: "You only need to do this for the Focuses you care about, like Work or Sleep. It takes about twenty seconds, and you only do it once per Focus."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: appearance.placeholderText
        }
        Text {
            visible: !root.used
            Layout.fillWidth: true
            text: "Skipping is fine. Brevane just stays at “Everything gets through” until a Focus tells it otherwise, and Preferences › Triage has these same steps whenever you want them."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: appearance.placeholderText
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

        SettingsCard {
            Text {
                text: "Step 4 is the only real choice:"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: appearance.placeholderText
            }
            Repeater {
                model: root.guide.modeTitles
                Text {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: appearance.windowText
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Work usually wants the second one. Sleep usually wants the last."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: appearance.placeholderText
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// How a Focus of the desktop drives Brevane: the steps that bind the two bus calls, which the
// buttons copy, to keyboard shortcuts.
RowLayout {
    id: root

    required property OnboardingModel guide
    readonly property bool used: guide.perms.focusFilterUsed

    spacing: 28

    SystemPalette {
        id: appearance
    }

    // The text column takes what the side column leaves: its wrapping texts ask for no width of their
    // own, so that the side column keeps its 360 and nothing moves when a button's label changes.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 0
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
            text: "Your Focus shortcuts are what switch Brevane. Start your Work Focus and Brevane holds what you told it to hold. End it and everything that waited comes back, counted. Nothing else moves the mode, so this is the step that turns the whole thing on."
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
        Row {
            visible: !root.used
            spacing: 8
            Button {
                id: copyButton
                objectName: "copyFocusCommand"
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
            Button {
                id: copyEndButton
                objectName: "copyEndFocusCommand"
                property bool copied: false
                text: copied ? "Copied" : "Copy End Command"
                onClicked: {
                    root.guide.copyEndFocusCommand();
                    copied = true;
                    copiedEndTimer.restart();
                }
                Timer {
                    id: copiedEndTimer
                    interval: 2000
                    onTriggered: copyEndButton.copied = false
                }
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
            text: "You only need to do this for the Focuses you care about, like Work or Sleep, and only once per Focus."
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
        Layout.fillWidth: false
        Layout.preferredWidth: 360
        Layout.minimumWidth: 360
        Layout.rightMargin: 32
        Layout.topMargin: 30
        Layout.alignment: Qt.AlignTop
        spacing: 8

        SettingsCard {
            objectName: "modeChoicesCard"
            Text {
                objectName: "modeChoicesCaption"
                Layout.fillWidth: true
                text: "What the command lets through is the only real choice:"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: appearance.placeholderText
            }
            Repeater {
                model: root.guide.modeChoices
                Column {
                    id: choice
                    required property var modelData
                    Layout.fillWidth: true
                    Text {
                        width: parent.width
                        text: choice.modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: appearance.windowText
                    }
                    Text {
                        width: parent.width
                        text: choice.modelData.word
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        font.pixelSize: 11
                        font.family: "monospace"
                        color: appearance.placeholderText
                    }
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

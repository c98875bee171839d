import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The summary: what works, links back to what is missing, how cards are used,
// starting at login and the crash-report opt-in.
ColumnLayout {
    id: root

    required property OnboardingModel guide
    readonly property bool access: guide.perms.fullDiskAccess

    spacing: 18

    SystemPalette {
        id: appearance
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 22
        spacing: 10
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 56
            height: 56
            radius: 14
            color: "#34C759"
            CardSymbol {
                anchors.centerIn: parent
                name: "checkmark"
                size: 26
                tint: "white"
            }
        }
        Text {
            text: "You're all set"
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.bold: true
            color: appearance.windowText
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 12

        SettingsCard {
            objectName: "statusSummary"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 1

            Text {
                objectName: "summaryTitle"
                text: root.access ? root.guide.vipCountLine : "Texts can't reach the notch yet"
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.bold: true
                color: appearance.windowText
            }
            Text {
                visible: root.access
                text: root.guide.modeLine
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: appearance.placeholderText
            }
            Text {
                visible: root.access && !root.guide.modeFromFocus
                Layout.fillWidth: true
                text: "No Focus is driving Brevane yet, so it stays here."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 10
                color: appearance.placeholderText
            }
            Button {
                objectName: "setThatUp"
                visible: root.access && !root.guide.modeFromFocus
                text: "Set that up"
                onClicked: root.guide.goTo(4)
            }
            StatusLine {
                Layout.fillWidth: true
                status: root.access ? "granted" : "missing"
                text: root.access ? "Watching your texts" : "No phone is connected through KDE Connect, so no texts can reach the notch."
            }
            Button {
                objectName: "pickYourVips"
                visible: root.access && !root.guide.hasVips
                text: "Pick your VIPs"
                onClicked: root.guide.goTo(2)
            }
            Button {
                objectName: "turnItOn"
                visible: !root.access
                text: "Turn it on"
                onClicked: root.guide.goTo(1)
            }
        }

        SettingsCard {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 1
            NotchPreview {
                Layout.fillWidth: true
                Layout.preferredHeight: width * 230 / 500
                mode: "everything"
                heldCount: 1
            }
            Text {
                text: "① Hover the notch to expand a card\n② Click to reply without leaving what you're doing"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: appearance.placeholderText
            }
        }

        SettingsCard {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 1
            SettingsToggle {
                objectName: "startAtLogin"
                Layout.fillWidth: true
                text: "Start at login"
                enabled: root.guide.general.launchAtLoginAvailable
                checked: root.guide.general.launchAtLogin
                onToggled: on => root.guide.general.launchAtLogin = on
            }
            Rectangle {
                objectName: "loginDivider"
                Layout.fillWidth: true
                height: 1
                color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.12)
            }
            // Only a build that names the product's page links to it.
            Text {
                objectName: "followAlong"
                visible: root.guide.websiteUrl !== ""
                text: "Built in the open. Follow along ↗"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: SettingsKit.accentFixed
                TapHandler {
                    onTapped: root.guide.openWebsite()
                }
            }
        }
    }

    // Offered only where the build can send a report somewhere.
    ColumnLayout {
        objectName: "crashReportsOptIn"
        visible: root.guide.crashReportsAvailable
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        spacing: 4
        CheckBox {
            objectName: "sendCrashReports"
            text: "Send anonymous crash reports"
            checked: root.guide.settings.sendCrashReports
            onToggled: root.guide.settings.sendCrashReports = checked
        }
        Text {
            Layout.fillWidth: true
            text: "Off unless you turn it on. If Brevane crashes, a technical report helps fix it. It never includes your messages, contacts, or anything you typed."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: appearance.placeholderText
        }
    }

    Item {
        Layout.fillHeight: true
    }
}

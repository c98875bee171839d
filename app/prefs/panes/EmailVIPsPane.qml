import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The mailboxes the e-mail watchers poll, one card each, the VIP senders that
// count in every mailbox, and where an e-mail card opens its message. Edits
// stay in the e-mail store until Save; removing a mailbox and signing in or
// out with Google save the whole store at once.
ColumnLayout {
    id: root

    required property PreferencesModel prefs
    readonly property EmailVIPsPaneModel pane: prefs.emailVIPs
    readonly property MailboxListModel mailboxes: pane ? pane.mailboxes : null
    readonly property bool dark: appearance.window.hslLightness < 0.5

    spacing: 0

    SystemPalette {
        id: appearance
    }

    PaneHeader {
        Layout.fillWidth: true
        title: root.prefs.page.title
        subtitle: root.prefs.page.subtitle
        symbol: root.prefs.page.symbol
        tintName: root.prefs.page.tint
    }

    // Without the mail feature's store there is nothing to edit: the header stands alone.
    ColumnLayout {
        visible: root.pane !== null
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 14
        Layout.bottomMargin: 14
        spacing: 10

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            contentWidth: availableWidth

            ColumnLayout {
                // Clear of the scroll bar, which always shows.
                width: scroller.availableWidth - 16
                spacing: 10

                SettingsNote {
                    objectName: "noMailboxesNote"
                    visible: root.pane !== null && root.pane.emptyNoteVisible
                    text: "No mailboxes yet. Add one and Brevane will watch it for VIP senders and verification codes."
                }
                Repeater {
                    model: root.mailboxes
                    delegate: MailboxCard {
                        Layout.fillWidth: true
                        mailboxes: root.mailboxes
                        dark: root.dark
                    }
                }
                RowLayout {
                    Button {
                        objectName: "addMailbox"
                        text: "+ Add Mailbox"
                        onClicked: root.pane.addMailbox()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
                SettingsNote {
                    text: "The VIP senders below count in every mailbox."
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.12)
                }
                SettingsPicker {
                    objectName: "openInPicker"
                    visible: root.pane !== null && root.pane.openInPickerVisible
                    text: "Open emails in:"
                    options: [{
                            "text": "Gmail (web)",
                            "value": 0
                        }, {
                            "text": "Mail app",
                            "value": 1
                        }]
                    value: root.pane ? root.pane.openTargetIndex : -1
                    onPicked: index => root.pane.setOpenTargetIndex(index)
                }
                SettingsNote {
                    objectName: "openInNote"
                    text: root.pane !== null ? root.pane.openInNote : ""
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.12)
                }
                Text {
                    text: "Email VIP senders"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: appearance.placeholderText
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    spacing: 8
                    Repeater {
                        model: root.pane ? root.pane.senders : null
                        delegate: RowLayout {
                            id: sender
                            required property int index
                            required property string address
                            required property string removeLabel
                            objectName: "senderRow"
                            Layout.fillWidth: true
                            spacing: 8
                            TextField {
                                objectName: "senderAddress"
                                Layout.fillWidth: true
                                placeholderText: "jane@company.com"
                                text: sender.address
                                onTextEdited: root.pane.senders.setAddress(sender.index, text)
                            }
                            ToolButton {
                                objectName: "senderRemove"
                                Accessible.name: sender.removeLabel
                                ToolTip.visible: hovered
                                ToolTip.text: "Remove this sender"
                                onClicked: root.pane.senders.remove(sender.index)
                                contentItem: CardSymbol {
                                    name: "minus.circle.fill"
                                    size: 14
                                    tint: SettingsKit.named("red", root.dark)
                                }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "addSender"
                text: "+ Add Sender"
                onClicked: root.pane.senders.add()
            }
            Item {
                Layout.fillWidth: true
            }
            SaveButton {
                id: saveButton
                objectName: "emailSave"
                announcer: root.prefs
                // The keyring answers later: the outcome is reported when it does.
                saveAction: () => {
                    root.pane.save();
                    return undefined;
                }
            }
        }
    }

    Connections {
        target: root.pane
        ignoreUnknownSignals: true
        function onSaveFinished(ok) {
            saveButton.report(ok);
        }
    }
}

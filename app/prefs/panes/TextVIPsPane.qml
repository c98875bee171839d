import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The VIPs whose texts pin a card to the notch. Every row edits the VIP
// store's rows in place; the file is written by Save, by each pick from the
// contacts, and by the other editors that save the list at once.
ColumnLayout {
    id: root

    required property PreferencesModel prefs
    readonly property VIPListModel vips: prefs.textVIPs
    readonly property bool dark: appearance.window.hslLightness < 0.5

    spacing: 0

    Component.onDestruction: root.vips.closeContactsPicker()

    SystemPalette {
        id: appearance
    }

    // A button whose label is a symbol before its text; the text alone is what
    // a screen reader says.
    component SymbolButton: Button {
        id: button
        property string symbol
        contentItem: Row {
            spacing: 4
            CardSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: button.symbol
                size: 13
                tint: button.palette.buttonText
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: button.palette.buttonText
            }
        }
    }

    PaneHeader {
        Layout.fillWidth: true
        title: root.prefs.page.title
        subtitle: root.prefs.page.subtitle
        symbol: root.prefs.page.symbol
        tintName: root.prefs.page.tint
    }

    ColumnLayout {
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
                spacing: 8
                Item {
                    implicitHeight: 4
                }
                // An empty list says what would go in it and how.
                SettingsNote {
                    objectName: "noVipsNote"
                    visible: vipRows.count === 0
                    text: "No VIPs yet. Add a person with their phone number or email, or pick one from your contacts, and their texts will pin to your notch."
                }
                Repeater {
                    id: vipRows
                    model: root.vips
                    delegate: RowLayout {
                        id: row
                        required property int index
                        required property string name
                        required property string phone
                        required property var photo
                        required property string removeLabel
                        objectName: "vipRow"
                        Layout.fillWidth: true
                        spacing: 8

                        Item {
                            implicitWidth: 24
                            implicitHeight: 24
                            Accessible.ignored: true
                            Rectangle {
                                anchors.fill: parent
                                radius: 12
                                visible: !avatar.hasImage
                                color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.08)
                                CardSymbol {
                                    anchors.centerIn: parent
                                    name: "person.fill"
                                    size: 11
                                    tint: appearance.placeholderText
                                }
                            }
                            NotchViewImage {
                                id: avatar
                                objectName: "vipPhoto"
                                anchors.fill: parent
                                image: row.photo
                                radius: width / 2
                            }
                        }
                        TextField {
                            objectName: "vipName"
                            Layout.preferredWidth: 120
                            placeholderText: "Name"
                            text: row.name
                            onTextEdited: root.vips.setName(row.index, text)
                        }
                        TextField {
                            objectName: "vipHandle"
                            Layout.fillWidth: true
                            placeholderText: "Phone number or email"
                            text: row.phone
                            onTextEdited: root.vips.setPhone(row.index, text)
                        }
                        ToolButton {
                            objectName: "vipRemove"
                            Accessible.name: row.removeLabel
                            ToolTip.visible: hovered
                            ToolTip.text: "Remove this VIP"
                            onClicked: root.vips.remove(row.index)
                            contentItem: CardSymbol {
                                name: "minus.circle.fill"
                                size: 14
                                tint: SettingsKit.named("red", root.dark)
                            }
                        }
                    }
                }
                Item {
                    implicitHeight: 4
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            SymbolButton {
                objectName: "addPerson"
                text: "Add Person"
                symbol: "plus"
                onClicked: root.vips.addBlank()
            }
            SymbolButton {
                objectName: "addFromContacts"
                text: "Add from Contacts\u2026"
                symbol: "person.crop.circle.badge.plus"
                onClicked: root.vips.showContactsPicker()
            }
            Item {
                Layout.fillWidth: true
            }
            SaveButton {
                objectName: "vipSave"
                announcer: root.prefs
                saveAction: () => root.vips.save()
            }
        }
    }

    // The contacts sheet: modal over the whole window, hanging from its top
    // edge in the middle. The person closes it only with the picker's Done;
    // it also closes when its pane leaves the window (another pane asked
    // for). Either way the showing ends in the model, which lets its picker go.
    Popup {
        objectName: "contactsSheet"
        parent: Overlay.overlay
        x: Math.round((root.Window.width - implicitWidth) / 2)
        y: 0
        padding: 0
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        visible: root.vips.showingContactsPicker

        contentItem: Loader {
            active: root.vips.showingContactsPicker
            focus: true
            sourceComponent: ContactsPickerView {
                objectName: "contactsPicker"
                focus: true
                model: root.vips.contactsPicker
                permissions: root.prefs.permissions
                embedded: false
                onClosed: root.vips.closeContactsPicker()
            }
        }
    }
}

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
    property bool showingContactsPicker: false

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
                Repeater {
                    model: root.vips
                    delegate: RowLayout {
                        id: row
                        required property int index
                        required property string name
                        required property string phone
                        required property string photo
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
                                visible: row.photo === ""
                                color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.08)
                                CardSymbol {
                                    anchors.centerIn: parent
                                    name: "person.fill"
                                    size: 11
                                    tint: appearance.placeholderText
                                }
                            }
                            Image {
                                objectName: "vipPhoto"
                                anchors.fill: parent
                                visible: row.photo !== ""
                                source: row.photo
                                fillMode: Image.PreserveAspectCrop
                                cache: false
                                layer.enabled: true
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
                            placeholderText: "Phone, email, or iMessage handle"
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
            Button {
                objectName: "addPerson"
                text: "+ Add Person"
                onClicked: root.vips.addBlank()
            }
            Button {
                objectName: "addFromContacts"
                text: "Add from Contacts\u2026"
                onClicked: root.showingContactsPicker = true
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

    // The contacts picker's place: its sheet shows here once the picker view
    // is in the module; picks go to root.vips.addPickedContact(name, handle,
    // thumbnail) and "Done" sets showingContactsPicker back to false.
}

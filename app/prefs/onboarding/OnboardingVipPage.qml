import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// "Who gets through?": the suggested people, switched on as VIPs, and the contacts picker for more.
RowLayout {
    id: root

    required property VIPPickerPageModel page
    required property PermissionsModel perms

    spacing: 26

    SystemPalette {
        id: appearance
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: 30
        Layout.topMargin: 22
        spacing: 10

        Text {
            text: "Who gets through?"
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.bold: true
            color: appearance.windowText
        }
        Text {
            objectName: "vipSubtitle"
            Layout.fillWidth: true
            text: root.page.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: appearance.placeholderText
        }
        Text {
            Layout.fillWidth: true
            text: "Everyone else still reaches you normally. They just don't take over your notch."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: appearance.placeholderText
        }
        RowLayout {
            visible: root.page.loading
            spacing: 8
            BusyIndicator {
                running: parent.visible
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            Text {
                text: "Looking at who you text most…"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: appearance.placeholderText
            }
        }
        ColumnLayout {
            objectName: "suggestedSection"
            visible: !root.page.loading && root.page.suggestions.length > 0
            Layout.fillWidth: true
            spacing: 2
            Text {
                text: "SUGGESTED"
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 0.8
                color: appearance.placeholderText
            }
            Repeater {
                model: root.page.suggestions
                RowLayout {
                    id: row
                    required property var modelData
                    objectName: "suggestion_" + modelData.handle
                    Layout.fillWidth: true
                    spacing: 8

                    Rectangle {
                        Layout.preferredWidth: 26
                        Layout.preferredHeight: 26
                        radius: 13
                        clip: true
                        color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.08)
                        Accessible.ignored: true
                        Image {
                            anchors.fill: parent
                            visible: row.modelData.photo !== ""
                            source: row.modelData.photo
                            fillMode: Image.PreserveAspectCrop
                        }
                        CardSymbol {
                            anchors.centerIn: parent
                            visible: row.modelData.photo === ""
                            name: "person.fill"
                            size: 11
                            tint: appearance.placeholderText
                        }
                    }
                    Column {
                        spacing: 1
                        Text {
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            color: appearance.windowText
                        }
                        Text {
                            visible: row.modelData.detail !== ""
                            text: row.modelData.detail
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: appearance.placeholderText
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Switch {
                        objectName: "pinSwitch"
                        checked: row.modelData.pinned
                        Accessible.name: row.modelData.accessibleName
                        onToggled: root.page.setPinned(checked, row.modelData.handle)
                    }
                    TapHandler {
                        onTapped: root.page.select(row.modelData.handle)
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            height: 1
            color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.12)
        }
        Text {
            objectName: "vipHeader"
            text: root.page.header
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
            color: appearance.placeholderText
        }
        ContactsPickerView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: root.page.picker
            permissions: root.perms
            embedded: true
        }
    }

    ColumnLayout {
        Layout.preferredWidth: 330
        Layout.rightMargin: 30
        Layout.topMargin: 22
        Layout.alignment: Qt.AlignTop
        spacing: 8

        NotchPreview {
            Layout.fillWidth: true
            Layout.preferredHeight: width * 230 / 500
            mode: "everything"
            heldCount: 1
            card: root.page.previewCard
        }
        Text {
            objectName: "previewCaption"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.page.previewCaption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: appearance.placeholderText
        }
    }
}

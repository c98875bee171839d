import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The full names the notification mirror lets through from other apps. Rows
// are a working copy: typing, adding and removing change nothing stored until
// Save, which refuses while a row holds a first name alone.
ColumnLayout {
    id: root

    required property MirrorVipEditor editor
    property QtObject announcer: null
    readonly property bool dark: appearance.window.hslLightness < 0.5

    spacing: 6
    Layout.fillWidth: true

    SystemPalette {
        id: appearance
    }

    Text {
        Layout.topMargin: 4
        text: "VIPs in other apps"
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: appearance.windowText
    }
    SettingsNote {
        text: "Full names exactly as Teams, Slack or WhatsApp show them. Your Text VIPs already cover Messages."
    }

    Repeater {
        model: root.editor
        delegate: RowLayout {
            id: row
            required property string rowId
            required property string name
            required property bool needsLastName
            required property string removeLabel
            objectName: "mirrorRow"
            spacing: 8
            Layout.fillWidth: true

            TextField {
                objectName: "mirrorName"
                Layout.fillWidth: true
                placeholderText: "Full name"
                text: row.name
                onTextEdited: root.editor.setName(row.rowId, text)
            }
            CardSymbol {
                objectName: "mirrorNeedsLastName"
                visible: row.needsLastName
                name: "exclamationmark.circle.fill"
                size: 14
                tint: SettingsKit.named("orange", root.dark)
                Accessible.ignored: false
                Accessible.name: "Needs a last name"
                HoverHandler {
                    id: markHover
                }
                ToolTip.visible: markHover.hovered
                ToolTip.text: "Add their last name. A first name alone never matches."
            }
            ToolButton {
                objectName: "mirrorRemove"
                Accessible.name: row.removeLabel
                ToolTip.visible: hovered
                ToolTip.text: "Remove this person"
                onClicked: root.editor.remove(row.rowId)
                contentItem: CardSymbol {
                    name: "minus.circle.fill"
                    size: 14
                    tint: SettingsKit.named("red", root.dark)
                }
            }
        }
    }

    SettingsNote {
        objectName: "mirrorWarning"
        visible: root.editor.anyNeedsLastName
        tone: "warning"
        text: "Add a last name to each person marked in orange. A first name alone never matches, so the list won't save until every name is whole."
    }

    RowLayout {
        Layout.fillWidth: true
        Button {
            objectName: "mirrorAdd"
            text: "+ Add Person"
            onClicked: root.editor.add()
        }
        Item {
            Layout.fillWidth: true
        }
        SaveButton {
            objectName: "mirrorSave"
            announcer: root.announcer
            saveAction: () => root.editor.save()
        }
    }
}

import QtQuick
import QtQuick.Controls
import Brevane

// The first row of the expanded panel: the triage tile with the day, the
// battery (when there is one and the setting shows it) and a button to
// Preferences. The triage tile is given its room first: of its four forms,
// from the most to the least detailed, the first that fits beside the other
// two is shown, and the last when none does.
Item {
    id: root

    required property TilesRowModel row
    required property date today

    readonly property real spacing: 8
    readonly property real batterySpacing: 5
    readonly property real batterySymbolSize: 16
    readonly property real batteryTextSize: 13
    readonly property real preferencesSymbolSize: 11
    readonly property real preferencesFrame: 22

    // What the triage tile may take: the row less the items beside it.
    readonly property real triageRoom: width - trailing.width - spacing
    readonly property int chosenForm: variant0.implicitWidth <= triageRoom ? 0
        : variant1.implicitWidth <= triageRoom ? 1
        : variant2.implicitWidth <= triageRoom ? 2 : 3

    implicitHeight: Math.max(variant0.implicitHeight, trailing.height)

    TriageTile {
        id: variant0
        objectName: "triageForm0"
        row: root.row
        today: root.today
        detail: true
        dateStyle: 0
        visible: root.chosenForm === 0
        width: Math.max(implicitWidth, root.triageRoom)
        anchors.verticalCenter: parent.verticalCenter
    }
    TriageTile {
        id: variant1
        objectName: "triageForm1"
        row: root.row
        today: root.today
        detail: true
        dateStyle: 1
        visible: root.chosenForm === 1
        width: Math.max(implicitWidth, root.triageRoom)
        anchors.verticalCenter: parent.verticalCenter
    }
    TriageTile {
        id: variant2
        objectName: "triageForm2"
        row: root.row
        today: root.today
        detail: false
        dateStyle: 1
        visible: root.chosenForm === 2
        width: Math.max(implicitWidth, root.triageRoom)
        anchors.verticalCenter: parent.verticalCenter
    }
    TriageTile {
        id: variant3
        objectName: "triageForm3"
        row: root.row
        today: root.today
        detail: false
        dateStyle: 2
        visible: root.chosenForm === 3
        width: Math.max(implicitWidth, root.triageRoom)
        anchors.verticalCenter: parent.verticalCenter
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.spacing

        Item {
            id: battery
            objectName: "batteryTile"
            visible: root.row.batteryShown
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: batteryLabel.implicitWidth
            implicitHeight: batteryLabel.implicitHeight
            width: implicitWidth
            height: implicitHeight

            Accessible.role: Accessible.Button
            Accessible.name: root.row.batteryAccessibilityLabel
            Accessible.description: "Opens battery details"
            Accessible.onPressAction: root.row.openBattery()

            ToolTip.text: "Battery health, temperature, and power"
            ToolTip.visible: batteryPointer.hovered
            ToolTip.delay: 500

            Row {
                id: batteryLabel
                spacing: root.batterySpacing
                CardSymbol {
                    objectName: "batterySymbol"
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.row.batterySymbol
                    size: root.batterySymbolSize
                    tint: root.row.batteryCharging ? BrevanePalette.systemGreen : BrevanePalette.systemPrimary
                }
                Text {
                    objectName: "batteryText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.row.batteryText
                    color: BrevanePalette.systemPrimary
                    font.pixelSize: root.batteryTextSize
                    font.weight: Font.Medium
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }
            }
            HoverHandler {
                id: batteryPointer
            }
            TapHandler {
                onTapped: root.row.openBattery()
            }
        }

        Item {
            objectName: "preferencesButton"
            anchors.verticalCenter: parent.verticalCenter
            width: root.preferencesFrame
            height: root.preferencesFrame

            Accessible.role: Accessible.Button
            Accessible.name: "Brevane Preferences"
            Accessible.onPressAction: root.row.openPreferences()

            ToolTip.text: "Brevane Preferences"
            ToolTip.visible: preferencesPointer.hovered
            ToolTip.delay: 500

            CardSymbol {
                anchors.centerIn: parent
                name: "gearshape.fill"
                size: root.preferencesSymbolSize
                tint: BrevanePalette.systemSecondary
            }
            HoverHandler {
                id: preferencesPointer
            }
            TapHandler {
                onTapped: root.row.openPreferences()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// Everything the battery and energy models know, as a scrolling column of
// section cards. Every figure and word comes worked out from the models.
Item {
    id: root

    required property BatteryModel battery
    required property EnergyModel energy

    readonly property var panel: root.battery.panel
    readonly property real sectionGap: 12
    readonly property real padding: 14
    readonly property real cornerRadius: 12

    function colour(name) {
        switch (name) {
        case "green": return BrevanePalette.systemGreen
        case "orange": return BrevanePalette.systemOrange
        case "red": return BrevanePalette.systemRed
        case "yellow": return BrevanePalette.systemYellow
        case "cyan": return BrevanePalette.systemCyan
        case "blue": return BrevanePalette.systemBlue
        case "purple": return BrevanePalette.systemPurple
        default: return BrevanePalette.systemSecondary
        }
    }

    implicitWidth: 400
    implicitHeight: 620

    component SectionCard: Rectangle {
        default property alias content: column.data
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 2 * root.padding
        radius: root.cornerRadius
        color: Qt.rgba(1, 1, 1, 0.06)
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: root.padding
            spacing: 9
        }
    }

    component SectionTitle: RowLayout {
        property string symbol
        property string title
        property color tint
        spacing: 6
        CardSymbol { name: parent.symbol; size: 14; tint: parent.tint }
        Text {
            text: parent.title
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: BrevanePalette.systemPrimary
            textFormat: Text.PlainText
        }
    }

    component Bar: Rectangle {
        property real fraction
        property color tint
        Layout.fillWidth: true
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.12)
        Rectangle {
            height: parent.height
            radius: height / 2
            width: parent.width * Math.max(0, Math.min(1, parent.fraction))
            color: parent.tint
        }
    }

    component LabelledValue: ColumnLayout {
        property string label
        property string value
        spacing: 2
        Text { text: parent.label; font.pixelSize: 12; color: BrevanePalette.systemSecondary; textFormat: Text.PlainText }
        Text { text: parent.value; font.pixelSize: 18; font.weight: Font.Medium; color: BrevanePalette.systemPrimary; textFormat: Text.PlainText }
    }

    component CapacityRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true
        Text { text: parent.label; font.pixelSize: 14; color: BrevanePalette.systemSecondary; textFormat: Text.PlainText }
        Item { Layout.fillWidth: true }
        Text { text: parent.value; font.pixelSize: 15; font.weight: Font.Medium; color: BrevanePalette.systemPrimary; textFormat: Text.PlainText }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            width: parent.width
            spacing: root.sectionGap

            Item { implicitHeight: root.padding - root.sectionGap }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: root.padding
                Layout.rightMargin: root.padding
                spacing: root.sectionGap

                // Summary.
                SectionCard {
                    objectName: "batterySummary"
                    RowLayout {
                        Layout.fillWidth: true
                        ColumnLayout {
                            spacing: 4
                            Row {
                                spacing: 3
                                Text {
                                    objectName: "batteryPercent"
                                    text: root.panel.percent
                                    font.pixelSize: 46
                                    font.weight: Font.DemiBold
                                    color: root.colour(root.panel.levelColour)
                                    textFormat: Text.PlainText
                                }
                                Text { text: "%"; font.pixelSize: 20; font.weight: Font.Medium; color: BrevanePalette.systemSecondary; anchors.baseline: parent.children[0].baseline }
                            }
                            RowLayout {
                                spacing: 6
                                CardSymbol { name: root.panel.stateSymbol; size: 14; tint: root.colour(root.panel.levelColour) }
                                Text {
                                    objectName: "batteryState"
                                    text: root.panel.stateText
                                    font.pixelSize: 15
                                    font.weight: Font.Medium
                                    color: BrevanePalette.systemPrimary
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                        Item { Layout.fillWidth: true }
                        ColumnLayout {
                            Layout.alignment: Qt.AlignTop
                            spacing: 3
                            Text {
                                objectName: "batteryRemainingCaption"
                                Layout.alignment: Qt.AlignRight
                                text: root.panel.remainingCaption
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: BrevanePalette.systemSecondary
                                textFormat: Text.PlainText
                            }
                            Text {
                                objectName: "batteryRemainingValue"
                                Layout.alignment: Qt.AlignRight
                                text: root.panel.remainingValue
                                font.pixelSize: 20
                                font.weight: Font.Medium
                                color: BrevanePalette.systemPrimary
                                textFormat: Text.PlainText
                            }
                        }
                    }
                    Bar {
                        objectName: "batteryLevelBar"
                        implicitHeight: 9
                        fraction: root.panel.percent / 100
                        tint: root.colour(root.panel.levelColour)
                    }
                }

                SectionCard {
                    objectName: "batteryAccessories"
                    visible: root.panel.accessories.length > 0
                    SectionTitle { symbol: "wave.3.right.circle.fill"; title: "Bluetooth Devices"; tint: BrevanePalette.systemCyan }
                    Repeater {
                        model: root.panel.accessories
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Text { text: parent.modelData.name; font.pixelSize: 14; elide: Text.ElideRight; maximumLineCount: 1; Layout.fillWidth: true; color: BrevanePalette.systemPrimary; textFormat: Text.PlainText }
                            Text { text: parent.modelData.levels; font.pixelSize: 15; font.weight: Font.Medium; color: BrevanePalette.systemPrimary; textFormat: Text.PlainText }
                        }
                    }
                }

                SectionCard {
                    objectName: "batteryHealth"
                    visible: root.panel.showHealth
                    SectionTitle { symbol: "checkmark.circle.fill"; title: "Battery Health"; tint: root.colour(root.panel.healthColour) }
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            visible: root.panel.healthPercent !== undefined && root.panel.healthPercent !== null
                            text: root.panel.healthPercent + "%"
                            font.pixelSize: 32
                            font.weight: Font.DemiBold
                            color: root.colour(root.panel.healthColour)
                            textFormat: Text.PlainText
                        }
                        Text {
                            visible: root.panel.healthPercent !== undefined && root.panel.healthPercent !== null
                            text: root.panel.healthWord
                            font.pixelSize: 15
                            font.weight: Font.Medium
                            color: root.colour(root.panel.healthColour)
                            textFormat: Text.PlainText
                        }
                        Item { Layout.fillWidth: true }
                        ColumnLayout {
                            visible: root.panel.cycles !== ""
                            spacing: 0
                            Text { Layout.alignment: Qt.AlignRight; text: root.panel.cycles; font.pixelSize: 17; font.weight: Font.Medium; color: BrevanePalette.systemPrimary; textFormat: Text.PlainText }
                            Text { Layout.alignment: Qt.AlignRight; text: "Cycle Count"; font.pixelSize: 12; color: BrevanePalette.systemSecondary; textFormat: Text.PlainText }
                        }
                    }
                    Bar {
                        visible: root.panel.healthPercent !== undefined && root.panel.healthPercent !== null
                        implicitHeight: 7
                        fraction: (root.panel.healthPercent || 0) / 100
                        tint: root.colour(root.panel.healthColour)
                    }
                }

                SectionCard {
                    objectName: "batteryTemperature"
                    visible: root.panel.showTemperature
                    SectionTitle { symbol: "thermometer.medium"; title: "Temperature"; tint: root.colour(root.panel.temperatureColour) }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text { text: root.panel.celsius; font.pixelSize: 30; font.weight: Font.DemiBold; color: root.colour(root.panel.temperatureColour); textFormat: Text.PlainText }
                        Text { text: root.panel.fahrenheit; font.pixelSize: 14; color: BrevanePalette.systemSecondary; textFormat: Text.PlainText }
                        Item { Layout.fillWidth: true }
                        Text { text: root.panel.temperatureWord; font.pixelSize: 14; font.weight: Font.Medium; color: root.colour(root.panel.temperatureColour); textFormat: Text.PlainText }
                    }
                }

                SectionCard {
                    objectName: "batteryPower"
                    visible: root.panel.showPower
                    SectionTitle { symbol: "bolt.circle.fill"; title: "Power & Electrical"; tint: BrevanePalette.systemYellow }
                    RowLayout {
                        Layout.fillWidth: true
                        LabelledValue { label: "Power Usage"; value: root.panel.watts }
                        Item { Layout.fillWidth: true }
                        LabelledValue { label: "Voltage"; value: root.panel.volts }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.4 * 0.25) }
                    RowLayout {
                        Layout.fillWidth: true
                        LabelledValue { label: "Current"; value: root.panel.current }
                        Item { Layout.fillWidth: true }
                        LabelledValue { label: "State"; value: root.panel.stateText }
                    }
                }

                SectionCard {
                    objectName: "batteryCapacity"
                    visible: root.panel.showCapacity
                    SectionTitle { symbol: "battery.100"; title: "Capacity Details"; tint: BrevanePalette.systemBlue }
                    CapacityRow { label: "Remaining"; value: root.panel.remainingmAh }
                    CapacityRow { label: "Current Full"; value: root.panel.fullChargemAh }
                    CapacityRow { label: "Design Capacity"; value: root.panel.designmAh }
                }

                // Linux gives an unprivileged user no energy figure per
                // process: the list shows each one's CPU share instead.
                SectionCard {
                    objectName: "batteryEnergy"
                    SectionTitle { symbol: "gauge.with.dots.needle.67percent"; title: "Apps Using Significant CPU"; tint: BrevanePalette.systemPurple }
                    Text {
                        objectName: "energyMessage"
                        visible: text !== ""
                        text: root.energy.measuring ? "Measuring…"
                            : root.energy.failed ? "CPU sampling unavailable."
                            : root.energy.entries.length === 0 ? "Nothing drawing significant CPU." : ""
                        font.pixelSize: 14
                        color: BrevanePalette.systemSecondary
                        textFormat: Text.PlainText
                    }
                    Repeater {
                        objectName: "energyRows"
                        model: root.energy.measuring || root.energy.failed ? [] : root.energy.entries
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Text { text: parent.modelData.command; font.pixelSize: 14; elide: Text.ElideRight; maximumLineCount: 1; Layout.fillWidth: true; color: BrevanePalette.systemPrimary; textFormat: Text.PlainText }
                            Text { text: parent.modelData.impact.toFixed(1) + "%"; font.pixelSize: 15; font.weight: Font.Medium; color: BrevanePalette.systemSecondary; textFormat: Text.PlainText }
                        }
                    }
                }
            }

            Item { implicitHeight: root.padding - root.sectionGap }
        }
    }
}

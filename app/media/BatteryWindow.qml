import QtQuick
import QtQuick.Window
import Brevane

// The battery window: a normal window of fixed size around the battery panel.
Window {
    id: window

    required property BatteryModel battery
    required property EnergyModel energy

    readonly property int contentWidth: 400
    readonly property int contentHeight: 620

    title: "Battery"
    width: contentWidth
    height: contentHeight
    minimumWidth: contentWidth
    maximumWidth: contentWidth
    minimumHeight: contentHeight
    maximumHeight: contentHeight
    color: BrevanePalette.windowBackground

    BatteryPanelView {
        objectName: "batteryPanel"
        anchors.fill: parent
        battery: window.battery
        energy: window.energy
    }
}

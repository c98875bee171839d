import QtQuick
import Brevane

// One symbol of the notch views by its symbol name, from the symbol catalogue.
Item {
    id: root

    property string name
    property real pixelSize: 12
    property color color: "white"

    implicitWidth: symbol.implicitWidth
    implicitHeight: symbol.implicitHeight
    Accessible.ignored: true

    CardSymbol {
        id: symbol
        anchors.centerIn: parent
        name: root.name
        size: root.pixelSize
        tint: root.color
    }
}

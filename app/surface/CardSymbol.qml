import QtQuick
import Brevane

// A card's symbol by name: the tomato for "brevane.tomato" exactly, otherwise
// the icon font's glyph from the symbol catalogue. Callers give it a frame.
Item {
    id: root

    property string name
    property real size: 22
    property color tint: "white"

    readonly property string tomatoName: "brevane.tomato"
    readonly property real tomatoScale: 1.05
    readonly property bool isTomato: root.name === root.tomatoName

    implicitWidth: isTomato ? tomato.width : glyph.implicitWidth
    implicitHeight: isTomato ? tomato.height : glyph.implicitHeight

    TomatoGlyph {
        id: tomato
        objectName: "cardSymbolTomato"
        anchors.centerIn: parent
        visible: root.isTomato
        size: root.tomatoScale * root.size
        dimmed: false
    }

    Text {
        id: glyph
        objectName: "cardSymbolGlyph"
        anchors.centerIn: parent
        // Without the icon font the ligature's letters would show: draw nothing then.
        visible: !root.isTomato && SymbolCatalogue.fontAvailable
        text: SymbolCatalogue.glyph(root.name)
        font.family: SymbolCatalogue.fontFamily
        font.pixelSize: root.size
        font.weight: Font.Medium
        color: root.tint
        textFormat: Text.PlainText
        Accessible.ignored: true
    }
}

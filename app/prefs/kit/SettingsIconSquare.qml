import QtQuick
import Brevane

// The small coloured tile of the kit: a rounded square of the tint with a soft
// highlight from the top and the symbol in white, used in page headers,
// section headers and the Preferences sidebar. Decorative: the text beside it
// carries the meaning, so accessibility skips it.
Item {
    id: root

    property string symbol
    // A standard colour by name ("purple"), resolved for the appearance.
    property string tintName: "gray"
    property color tint: SettingsKit.named(tintName, appearance.window.hslLightness < 0.5)
    property real size: 20

    readonly property real cornerRatio: 0.28
    readonly property real glyphRatio: 0.5
    readonly property real highlightOpacity: 0.28
    readonly property real shadowOpacity: 0.22
    readonly property real shadowOffset: 0.5

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SystemPalette {
        id: appearance
    }

    Rectangle {
        x: 0
        y: root.shadowOffset
        width: root.size
        height: root.size
        radius: root.cornerRatio * root.size
        color: Qt.rgba(0, 0, 0, root.shadowOpacity)
    }

    Rectangle {
        objectName: "iconSquareTile"
        width: root.size
        height: root.size
        radius: root.cornerRatio * root.size
        color: root.tint
    }

    Rectangle {
        width: root.size
        height: root.size
        radius: root.cornerRatio * root.size
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(1, 1, 1, root.highlightOpacity)
            }
            GradientStop {
                position: 0.5
                color: "transparent"
            }
        }
    }

    CardSymbol {
        anchors.centerIn: parent
        name: root.symbol
        size: root.glyphRatio * root.size
        tint: "white"
    }
}

import QtQuick
import Brevane

// A one-line verdict: a coloured symbol for the status ("granted" green check,
// "missing" orange triangle, "error" red octagon) and the text, which wraps.
// Read by accessibility as one element, the text.
Row {
    id: root

    // "granted", "missing" or "error".
    property string status: "granted"
    property string text

    readonly property real symbolSize: 12
    readonly property real textSize: 11
    readonly property bool dark: appearance.window.hslLightness < 0.5
    readonly property var looks: ({
            "granted": {
                "symbol": "checkmark.circle.fill",
                "tint": "green"
            },
            "missing": {
                "symbol": "exclamationmark.triangle.fill",
                "tint": "orange"
            },
            "error": {
                "symbol": "xmark.octagon.fill",
                "tint": "red"
            }
        })
    readonly property var look: looks[status] ?? looks["error"]

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    SystemPalette {
        id: appearance
    }

    CardSymbol {
        objectName: "statusSymbol"
        name: root.look.symbol
        size: root.symbolSize
        tint: SettingsKit.named(root.look.tint, root.dark)
        width: root.symbolSize
        height: statusText.font.pixelSize * 1.3
    }

    Text {
        id: statusText
        objectName: "statusText"
        width: Math.max(0, root.width - root.symbolSize - root.spacing)
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: root.textSize
        wrapMode: Text.Wrap
        color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
        Accessible.ignored: true
    }
}

import QtQuick
import QtQuick.Layouts
import Brevane

// An explanatory note under a control: 11 pt, secondary, wrapping onto as many
// lines as it needs. `tone` "warning", "error" or "confirmation" colours it.
Text {
    id: root

    property string tone: ""
    property real indent: 0

    readonly property bool dark: appearance.window.hslLightness < 0.5

    Layout.fillWidth: true
    Layout.leftMargin: indent
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 11
    color: tone === "warning" ? SettingsKit.named("orange", dark) : tone === "error" ? SettingsKit.named("red", dark)
        : tone === "confirmation" ? SettingsKit.named("green", dark)
        : Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)

    SystemPalette {
        id: appearance
    }
}

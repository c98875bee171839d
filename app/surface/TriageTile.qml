import QtQuick
import QtQuick.Controls
import Brevane

// One form of the triage tile: the button that names what gets through (with
// the Focus that set it when `detail`), then, unless `dateStyle` is 2, the
// day (0 in full, 1 abbreviated) pushed to the far end. Its implicit width is
// what it needs at the least; the tiles row shows the first form that fits.
Item {
    id: root

    required property TilesRowModel row
    required property bool detail
    required property int dateStyle
    required property date today

    readonly property real textSize: 11
    readonly property real labelSpacing: 4
    readonly property real minimumGap: 12
    readonly property bool showsFocus: detail && row.focusSuffix !== ""
    readonly property bool showsDate: dateStyle !== 2
    readonly property string dateText: dateStyle === 0 ? row.longDate(today)
        : dateStyle === 1 ? row.shortDate(today) : ""

    implicitWidth: button.implicitWidth + (showsDate ? minimumGap + date.implicitWidth : 0)
    implicitHeight: Math.max(button.implicitHeight, showsDate ? date.implicitHeight : 0)

    Item {
        id: button
        objectName: "triageButton"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        width: implicitWidth
        height: implicitHeight

        Accessible.role: Accessible.Button
        Accessible.name: root.row.triageAccessibilityLabel
        Accessible.description: "Opens Triage in Brevane Preferences"
        Accessible.onPressAction: root.row.openTriage()

        ToolTip.text: "What gets through right now. Opens Triage in Brevane Preferences."
        ToolTip.visible: pointer.hovered
        ToolTip.delay: 500

        Row {
            id: label
            spacing: root.labelSpacing
            Text {
                objectName: "triageModeText"
                text: root.row.modeText
                color: BrevanePalette.systemPrimary
                font.pixelSize: root.textSize
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
            Text {
                objectName: "triageFocusText"
                visible: root.showsFocus
                text: root.row.focusSuffix
                color: BrevanePalette.systemSecondary
                font.pixelSize: root.textSize
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
        }

        HoverHandler {
            id: pointer
        }
        TapHandler {
            onTapped: root.row.openTriage()
        }
    }

    Text {
        id: date
        objectName: "triageDate"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: root.showsDate
        text: root.dateText
        color: BrevanePalette.systemSecondary
        font.pixelSize: root.textSize
        font.weight: Font.Medium
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
    }
}

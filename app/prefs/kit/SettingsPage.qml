import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// A Preferences page: the pane header over a grouped form that scrolls under
// it. The page's children are the form's sections, one under the other.
ColumnLayout {
    id: root

    property string title
    property string subtitle
    property string symbol
    property string tintName: "gray"
    default property alias content: form.data

    readonly property real formInset: 20
    readonly property real sectionSpacing: 18

    spacing: 0

    PaneHeader {
        Layout.fillWidth: true
        title: root.title
        subtitle: root.subtitle
        symbol: root.symbol
        tintName: root.tintName
    }

    Flickable {
        id: flick
        objectName: "settingsForm"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        contentWidth: width
        contentHeight: form.implicitHeight + 2 * root.formInset
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            x: root.formInset
            y: root.formInset
            width: flick.width - 2 * root.formInset
            spacing: root.sectionSpacing
        }
    }
}

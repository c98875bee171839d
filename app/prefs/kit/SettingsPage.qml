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
    // The section (by object name) to bring into view; it is kept in view while the page lays itself
    // out, until the person scrolls.
    property string revealedSection: ""

    // Scrolls so that the whole of the revealed section shows, its top as high as the form allows.
    function reveal() {
        for (let i = 0; i < form.children.length; ++i) {
            const section = form.children[i];
            if (section.objectName !== root.revealedSection || root.revealedSection === "")
                continue;
            const top = section.y + root.formInset - root.sectionSpacing;
            flick.contentY = Math.max(0, Math.min(top, flick.contentHeight - flick.height));
        }
    }

    spacing: 0
    onRevealedSectionChanged: reveal()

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
        onContentHeightChanged: root.reveal()
        onHeightChanged: root.reveal()
        onMovementStarted: root.revealedSection = ""

        ColumnLayout {
            id: form
            x: root.formInset
            y: root.formInset
            width: flick.width - 2 * root.formInset
            spacing: root.sectionSpacing
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The card history, the same list the history window shows: newest first,
// held cards tagged, and its own Clear button; a button opens that window. Its
// rows tell their ages by the pane's clock, which moves only while the pane is
// on screen.
ColumnLayout {
    id: root

    required property PreferencesModel prefs
    readonly property bool onScreen: visible && Window.window !== null && Window.visibility !== Window.Hidden

    spacing: 0

    PaneHeader {
        Layout.fillWidth: true
        title: root.prefs.page.title
        subtitle: root.prefs.page.subtitle
        symbol: root.prefs.page.symbol
        tintName: root.prefs.page.tint
    }
    Button {
        objectName: "openHistoryWindow"
        Layout.alignment: Qt.AlignRight
        Layout.rightMargin: 16
        text: "Open in a Window"
        onClicked: root.prefs.openHistoryWindow()
    }
    HistoryView {
        objectName: "recentHistory"
        Layout.fillWidth: true
        Layout.fillHeight: true
        history: root.prefs.history
        now: root.prefs.recent ? root.prefs.recent.now : new Date()
    }
    Binding {
        target: root.prefs.recent
        property: "watching"
        value: root.onScreen
        when: root.prefs.recent !== null
    }
    Component.onDestruction: {
        if (root.prefs.recent)
            root.prefs.recent.watching = false;
    }
}

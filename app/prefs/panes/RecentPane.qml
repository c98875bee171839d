import QtQuick
import QtQuick.Layouts
import Brevane

// The card history, the same list the history window shows: newest first,
// held cards tagged, and its own Clear button.
ColumnLayout {
    id: root

    required property PreferencesModel prefs

    spacing: 0

    PaneHeader {
        Layout.fillWidth: true
        title: root.prefs.page.title
        subtitle: root.prefs.page.subtitle
        symbol: root.prefs.page.symbol
        tintName: root.prefs.page.tint
    }
    HistoryView {
        objectName: "recentHistory"
        Layout.fillWidth: true
        Layout.fillHeight: true
        history: root.prefs.history
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// What the notch shows: the panel's tiles and the Pomodoro lengths, the live
// activities beside the closed notch, and which calendars feed the panel.
// Switches write their setting at once; calendar switches hand the hidden set
// to the calendar model.
SettingsPage {
    id: root

    required property PreferencesModel prefs
    readonly property SettingsModel settings: prefs.settings
    readonly property PanelPaneModel panel: prefs.panel
    readonly property real indent: 18

    title: prefs.page.title
    subtitle: prefs.page.subtitle
    symbol: prefs.page.symbol
    tintName: prefs.page.tint

    SettingsSection {
        objectName: "widgetsCard"
        label: "In the panel"
        symbol: "rectangle.topthird.inset.filled"
        tintName: "orange"

        SettingsToggle {
            objectName: "showNowPlaying"
            text: "Now Playing"
            checked: root.settings.showNowPlaying
            onToggled: on => root.settings.showNowPlaying = on
        }
        SettingsToggle {
            objectName: "showLyrics"
            text: "Show synced lyrics"
            indent: root.indent
            enabled: root.settings.showNowPlaying
            checked: root.settings.showLyrics
            onToggled: on => root.settings.showLyrics = on
        }
        SettingsNote {
            indent: root.indent
            text: "Looks up lyrics online by song title and artist. Off keeps everything about what you're playing on this computer."
        }
        SettingsToggle {
            objectName: "showCalendar"
            text: "Calendar"
            checked: root.settings.showCalendar
            onToggled: on => root.settings.showCalendar = on
        }
        SettingsToggle {
            objectName: "showReminders"
            text: "Reminders"
            checked: root.settings.showReminders
            onToggled: on => root.settings.showReminders = on
        }
        SettingsNote {
            objectName: "remindersNote"
            text: "Your reminders, with a circle to tick each one off. Brevane reads the tasks with a due date from your calendar folders or the desktop's task lists."
        }
        SettingsToggle {
            objectName: "showTimer"
            text: "Timer"
            checked: root.settings.showTimer
            onToggled: on => root.settings.showTimer = on
        }
        SettingsNote {
            text: "A Pomodoro and a stopwatch. Breaks start on their own; the next work block waits for you."
        }
        Loader {
            objectName: "pomodoroSteppers"
            Layout.fillWidth: true
            Layout.leftMargin: root.indent
            active: root.settings.showTimer
            visible: active
            sourceComponent: ColumnLayout {
                spacing: 6
                SettingsStepper {
                    objectName: "pomodoroWork"
                    text: "Work"
                    from: 1
                    to: 120
                    value: root.settings.pomodoroWork
                    valueText: root.panel.minutesText(root.settings.pomodoroWork)
                    onStepped: minutes => root.settings.pomodoroWork = minutes
                }
                SettingsStepper {
                    objectName: "pomodoroShortBreak"
                    text: "Short break"
                    from: 1
                    to: 120
                    value: root.settings.pomodoroShortBreak
                    valueText: root.panel.minutesText(root.settings.pomodoroShortBreak)
                    onStepped: minutes => root.settings.pomodoroShortBreak = minutes
                }
                SettingsStepper {
                    objectName: "pomodoroLongBreak"
                    text: "Long break, after every 4th block"
                    from: 1
                    to: 120
                    value: root.settings.pomodoroLongBreak
                    valueText: root.panel.minutesText(root.settings.pomodoroLongBreak)
                    onStepped: minutes => root.settings.pomodoroLongBreak = minutes
                }
            }
        }
        SettingsToggle {
            objectName: "showShelf"
            text: "File Shelf"
            checked: root.settings.showShelf
            onToggled: on => root.settings.showShelf = on
        }
        SettingsToggle {
            objectName: "showBattery"
            text: "Battery"
            checked: root.settings.showBattery
            onToggled: on => root.settings.showBattery = on
        }
    }

    SettingsSection {
        objectName: "closedNotchCard"
        label: "Closed notch"
        symbol: "capsule.fill"
        tintName: "pink"

        SettingsToggle {
            objectName: "liveVIP"
            text: "A VIP is waiting"
            checked: root.settings.liveVIP
            onToggled: on => root.settings.liveVIP = on
        }
        SettingsToggle {
            objectName: "liveMeeting"
            text: "A meeting is about to start"
            checked: root.settings.liveMeeting
            onToggled: on => root.settings.liveMeeting = on
        }
        SettingsToggle {
            objectName: "liveTimer"
            text: "A timer is running"
            checked: root.settings.liveTimer
            onToggled: on => root.settings.liveTimer = on
        }
        SettingsToggle {
            objectName: "liveMusic"
            text: "A song starts"
            checked: root.settings.liveMusic
            onToggled: on => root.settings.liveMusic = on
        }
        SettingsNote {
            text: "Beside the closed notch: a VIP held by \"Nothing gets through\", a meeting ten minutes out, a running timer, and three seconds of each new song."
        }
    }

    SettingsSection {
        objectName: "calendarsCard"
        label: "Calendars"
        symbol: "calendar"
        tintName: "red"

        SettingsNote {
            objectName: "calendarsNote"
            visible: root.panel.calendarsNote.length > 0
            text: root.panel.calendarsNote
        }

        Repeater {
            model: root.panel.calendarGroups
            delegate: ColumnLayout {
                id: group
                required property var modelData
                objectName: "calendarGroup_" + modelData.account
                Layout.fillWidth: true
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    ToolButton {
                        objectName: "calendarGroupToggle"
                        text: group.modelData.expanded ? "▾" : "▸"
                        Accessible.name: group.modelData.account
                        onClicked: root.panel.setAccountExpanded(group.modelData.account, !group.modelData.expanded)
                    }
                    Text {
                        text: group.modelData.account
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: appearance.windowText
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "calendarGroupCount"
                        text: group.modelData.shownText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.55)
                    }
                }

                Repeater {
                    model: group.modelData.expanded ? group.modelData.calendars : []
                    delegate: RowLayout {
                        id: calendarRow
                        required property var modelData
                        objectName: "calendarRow_" + modelData.id
                        Layout.fillWidth: true
                        Layout.leftMargin: 24
                        spacing: 7

                        Rectangle {
                            width: 8
                            height: 8
                            radius: 4
                            color: calendarRow.modelData.color
                        }
                        Text {
                            text: calendarRow.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: appearance.windowText
                            Layout.fillWidth: true
                        }
                        Switch {
                            objectName: "calendarSwitch"
                            checked: calendarRow.modelData.shown
                            Accessible.name: calendarRow.modelData.accessibleLabel
                            onToggled: root.panel.setCalendarShown(calendarRow.modelData.id, checked)
                        }
                    }
                }
            }
        }

        SettingsNote {
            visible: root.panel.calendarsNote.length === 0
            text: "New calendars show until you switch them off. An event on two calendars shows once."
        }
    }

    SystemPalette {
        id: appearance
    }
}

import QtQuick
import Brevane

// The calendar tile of the expanded panel: a Today / Week / Month picker over
// either the access message, the rest of today's events, or a week strip or
// month grid with the selected day's events. Self-contained: the panel gives
// it the calendar model and the settings, and it keeps its own selected day
// and month in its state object.
Column {
    id: root

    required property CalendarModel calendar
    required property SettingsModel settings

    readonly property CalendarSectionState state: sectionState

    spacing: 8
    width: 300

    CalendarSectionState {
        id: sectionState

        calendar: root.calendar
        settings: root.settings
    }

    Component.onCompleted: sectionState.appear()
    // The panel holding the section is kept between showings: each time it
    // comes on screen again the days on display are asked for again, since
    // the week or the month may have turned while it was away.
    function cameOnScreen() {
        sectionState.appear()
    }

    // Header: the mode picker, and the month navigation in month mode.
    Item {
        width: root.width
        height: Math.max(picker.height, monthNavigation.height)

        Row {
            id: picker

            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Repeater {
                model: sectionState.modes

                Rectangle {
                    id: modeButton

                    required property var modelData

                    objectName: "calendarMode_" + modelData.value
                    width: modeLabel.implicitWidth + 16
                    height: modeLabel.implicitHeight + 6
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, modelData.current ? 0.14 : 0)
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.accessibleName
                    Accessible.checked: modelData.current

                    Text {
                        id: modeLabel

                        anchors.centerIn: parent
                        text: modeButton.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.3
                        color: modeButton.modelData.current ? BrevanePalette.systemPrimary
                                                            : BrevanePalette.systemSecondary
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sectionState.selectMode(modeButton.modelData.value)
                    }
                }
            }
        }

        Row {
            id: monthNavigation

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: sectionState.mode === "month"
            spacing: 0

            Item {
                objectName: "previousMonth"
                width: 18
                height: 18
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Previous month")

                CardSymbol {
                    anchors.centerIn: parent
                    name: "chevron.left"
                    size: 10
                    tint: BrevanePalette.systemSecondary
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: sectionState.stepMonth(-1)
                }
            }
            Text {
                objectName: "monthTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: sectionState.monthTitle
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: BrevanePalette.systemSecondary
            }
            Item {
                objectName: "nextMonth"
                width: 18
                height: 18
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Next month")

                CardSymbol {
                    anchors.centerIn: parent
                    name: "chevron.right"
                    size: 10
                    tint: BrevanePalette.systemSecondary
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: sectionState.stepMonth(1)
                }
            }
        }
    }

    Text {
        objectName: "calendarAccessText"
        visible: sectionState.body === "denied" || sectionState.body === "requesting"
        width: root.width
        wrapMode: Text.Wrap
        text: sectionState.accessText
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: BrevanePalette.systemSecondary
    }

    // Today: up to three rows, or a line saying nothing is left.
    Repeater {
        model: sectionState.body === "today" ? sectionState.todayRows : []

        CalendarEventRow {
            required property var modelData

            width: root.width
            dot: modelData.dot
            time: modelData.time
            title: modelData.title
        }
    }
    Text {
        objectName: "nothingLeftToday"
        visible: sectionState.body === "today" && sectionState.todayRows.length === 0
                 && sectionState.noCalendarsText.length === 0
        text: "Nothing left today"
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: BrevanePalette.systemSecondary
    }

    // The week strip.
    Column {
        objectName: "weekStrip"
        visible: sectionState.body === "week"
        width: root.width
        spacing: 3

        Row {
            Repeater {
                model: sectionState.weekLetters

                Text {
                    required property string modelData

                    width: root.width / 7
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: BrevanePalette.systemSecondary
                }
            }
        }
        Row {
            Repeater {
                model: sectionState.weekCells

                CalendarDayCell {
                    required property var modelData

                    width: root.width / 7
                    day: modelData.day
                    number: modelData.number
                    today: modelData.today
                    selected: modelData.selected
                    dimmed: false
                    dots: modelData.dots
                    label: modelData.label
                    onPicked: day => sectionState.selectDay(day)
                }
            }
        }
    }

    // The month grid.
    Column {
        objectName: "monthGrid"
        visible: sectionState.body === "month"
        width: root.width
        spacing: 2

        Row {
            Repeater {
                model: sectionState.monthLetters

                Text {
                    required property string modelData

                    width: root.width / 7
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: BrevanePalette.systemSecondary
                }
            }
        }
        Grid {
            columns: 7
            rowSpacing: 2

            Repeater {
                model: sectionState.monthCells

                CalendarDayCell {
                    required property var modelData

                    width: root.width / 7
                    day: modelData.day
                    number: modelData.number
                    today: modelData.today
                    selected: modelData.selected
                    dimmed: modelData.dimmed
                    dots: modelData.dots
                    label: modelData.label
                    size: 20
                    fontSize: 11
                    dotSize: 3
                    spacing: 1
                    onPicked: day => sectionState.selectDay(day)
                }
            }
        }
    }

    // The selected day's list, under the strip or the grid.
    Column {
        objectName: "dayList"
        visible: sectionState.body === "week" || sectionState.body === "month"
        width: root.width
        spacing: 6
        topPadding: 2

        Text {
            objectName: "dayTitle"
            text: sectionState.dayTitle
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 0.4
            color: BrevanePalette.systemSecondary
        }
        Repeater {
            model: sectionState.dayRows

            CalendarEventRow {
                required property var modelData

                width: root.width
                dot: modelData.dot
                time: modelData.time
                title: modelData.title
            }
        }
        Text {
            objectName: "dayMore"
            visible: text.length > 0
            text: sectionState.moreText
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: BrevanePalette.systemSecondary
        }
        Text {
            objectName: "dayEmpty"
            visible: text.length > 0
            text: sectionState.dayEmptyText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: BrevanePalette.systemSecondary
        }
    }

    // With no calendar at all, where calendars come from: under the today
    // list, or under the strip or grid, which still draw their days.
    Text {
        objectName: "noCalendarsText"
        visible: text.length > 0
        width: root.width
        wrapMode: Text.Wrap
        text: sectionState.noCalendarsText
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: BrevanePalette.systemSecondary
    }
}

import QtQuick
import Brevane

// The reminders tile of the expanded panel: a header with the count and a
// Today / All switch, then the access text, the empty text, or the first
// rows with their check buttons, the "more" line and the last error. The
// panel gives it the reminders model and the settings; everything it shows
// comes from its state object.
Column {
    id: root

    required property RemindersModel model
    required property SettingsModel settings

    readonly property RemindersSectionState state: sectionState

    spacing: 6
    width: 300

    RemindersSectionState {
        id: sectionState

        model: root.model
        settings: root.settings
    }

    Component.onCompleted: sectionState.appear()
    // The panel holding the section is kept between showings: each time it
    // comes on screen again the reminders are fetched again, since the day
    // may have turned while it was away.
    function cameOnScreen() {
        sectionState.appear()
    }

    Item {
        width: root.width
        height: Math.max(header.height, modeSwitch.height)

        Row {
            id: header

            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Reminders")
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.4
                color: BrevanePalette.systemSecondary
            }
            Rectangle {
                objectName: "remindersCount"
                anchors.verticalCenter: parent.verticalCenter
                visible: sectionState.countText !== ""
                width: countLabel.implicitWidth + 10
                height: countLabel.implicitHeight
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.10)

                Text {
                    id: countLabel

                    objectName: "remindersCountText"
                    anchors.centerIn: parent
                    text: sectionState.countText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: BrevanePalette.systemSecondary
                }
            }
        }

        Row {
            id: modeSwitch

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Repeater {
                model: sectionState.modes

                Rectangle {
                    id: modeButton

                    required property var modelData

                    objectName: modelData.value ? "remindersModeAll" : "remindersModeToday"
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
                        onClicked: sectionState.selectShowAll(modeButton.modelData.value)
                    }
                }
            }
        }
    }

    Text {
        objectName: "remindersBodyText"
        visible: sectionState.body !== "rows"
        width: root.width
        text: sectionState.bodyText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: sectionState.body === "empty" ? 11 : 10
        color: BrevanePalette.systemSecondary
    }

    Repeater {
        objectName: "reminderRows"
        model: sectionState.rows

        ReminderRowView {
            id: reminderRow

            required property var modelData

            width: root.width
            reminderId: modelData.id
            title: modelData.title
            label: modelData.label
            overdue: modelData.overdue
            listColor: modelData.color
            ticking: modelData.ticking
            accessibleName: modelData.accessibleName
            onChecked: sectionState.tick(reminderRow.reminderId)
        }
    }

    Text {
        objectName: "remindersMore"
        visible: text !== ""
        text: sectionState.moreText
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: BrevanePalette.systemSecondary
    }

    Text {
        objectName: "remindersError"
        visible: text !== ""
        width: root.width
        text: sectionState.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: BrevanePalette.systemOrange
    }
}

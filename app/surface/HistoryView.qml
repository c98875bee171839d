import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The card history as the history window shows it: one row per card, newest
// first (its symbol, title, a "held" badge when it was held back, how long
// ago, the start of its message), or a note while there is none; under it a
// footer that says where the history stays, with a button that empties it.
// It holds nothing of its own; `now` is set by its window.
Rectangle {
    id: root

    required property HistoryStore history
    property date now: new Date()

    readonly property var entries: history.entries
    readonly property bool empty: entries.length === 0

    readonly property color primaryColour: system.windowText
    readonly property color secondaryColour: Qt.rgba(system.windowText.r, system.windowText.g,
        system.windowText.b, 0.55)
    readonly property bool darkAppearance: system.window.hslLightness < 0.5
    readonly property color accent: darkAppearance ? BrevanePalette.accentViolet : BrevanePalette.lightAccent

    readonly property real emptySymbolSize: 28
    readonly property real emptyTextSize: 12
    readonly property real footerTextSize: 10
    readonly property real footerInset: 10
    readonly property real listInset: 10
    readonly property real rowSymbolSize: 14
    readonly property real rowSymbolFrame: 22
    readonly property real rowSpacing: 10
    readonly property real rowInset: 2
    readonly property real titleSize: 12
    readonly property real badgeTextSize: 9
    readonly property real dateSize: 10
    readonly property real messageSize: 11

    color: system.window

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "historyList"
                anchors.fill: parent
                anchors.margins: root.listInset
                visible: !root.empty
                clip: true
                model: root.entries
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: historyRow
            }

            Column {
                objectName: "historyEmpty"
                anchors.centerIn: parent
                width: parent.width - 2 * root.listInset
                spacing: 8
                visible: root.empty
                CardSymbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "clock.arrow.circlepath"
                    size: root.emptySymbolSize
                    tint: root.secondaryColour
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: qsTr("Nothing yet. Cards that reach your notch appear here.")
                    font.pixelSize: root.emptyTextSize
                    color: root.secondaryColour
                    textFormat: Text.PlainText
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.rgba(root.primaryColour.r, root.primaryColour.g, root.primaryColour.b, 0.12)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: root.footerInset

            Text {
                objectName: "historyFooter"
                text: qsTr("Kept on this computer only · last %1 cards").arg(HistoryTexts.limit)
                font.pixelSize: root.footerTextSize
                color: root.secondaryColour
                textFormat: Text.PlainText
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "historyClear"
                text: qsTr("Clear")
                enabled: !root.empty
                onClicked: root.history.clearList()
            }
        }
    }

    Component {
        id: historyRow

        Item {
            id: row

            required property var modelData
            readonly property bool held: modelData.held === true
            readonly property string message: modelData.message === undefined ? "" : modelData.message

            objectName: "historyRow"
            width: ListView.view.width
            height: rowContent.implicitHeight + 2 * root.rowInset

            Row {
                id: rowContent
                y: root.rowInset
                width: parent.width
                spacing: root.rowSpacing

                Item {
                    width: root.rowSymbolFrame
                    height: symbol.implicitHeight
                    CardSymbol {
                        id: symbol
                        objectName: "historyRowSymbol"
                        anchors.centerIn: parent
                        name: row.modelData.symbol
                        size: root.rowSymbolSize
                        tint: row.held ? root.secondaryColour : root.accent
                    }
                }

                Column {
                    width: parent.width - root.rowSymbolFrame - root.rowSpacing
                    spacing: 2

                    // Title, badge, then at the far end the date; the title
                    // gives way (cut short) when the row is too narrow.
                    Item {
                        id: header
                        readonly property real gap: 6
                        readonly property real minimumSpacer: 4
                        readonly property real badgeRoom: row.held ? badge.implicitWidth + gap : 0
                        width: parent.width
                        height: Math.max(title.implicitHeight, date.implicitHeight)

                        Text {
                            id: title
                            objectName: "historyRowTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(0, Math.min(implicitWidth,
                                header.width - header.badgeRoom - header.minimumSpacer - date.implicitWidth))
                            text: row.modelData.title
                            font.pixelSize: root.titleSize
                            font.weight: Font.DemiBold
                            color: root.primaryColour
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                        Rectangle {
                            id: badge
                            objectName: "historyRowHeld"
                            anchors.verticalCenter: parent.verticalCenter
                            x: title.width + header.gap
                            visible: row.held
                            implicitWidth: heldText.implicitWidth + 10
                            implicitHeight: heldText.implicitHeight + 2
                            width: implicitWidth
                            height: implicitHeight
                            radius: height / 2
                            color: Qt.rgba(root.secondaryColour.r, root.secondaryColour.g, root.secondaryColour.b,
                                0.15 * root.secondaryColour.a)
                            Text {
                                id: heldText
                                anchors.centerIn: parent
                                text: qsTr("held")
                                font.pixelSize: root.badgeTextSize
                                font.weight: Font.DemiBold
                                color: root.secondaryColour
                                textFormat: Text.PlainText
                            }
                        }
                        Text {
                            id: date
                            objectName: "historyRowDate"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: HistoryTexts.relativeDate(row.modelData.date, root.now)
                            font.pixelSize: root.dateSize
                            color: root.secondaryColour
                            textFormat: Text.PlainText
                        }
                    }

                    Text {
                        objectName: "historyRowMessage"
                        visible: row.message !== ""
                        width: parent.width
                        text: row.message
                        font.pixelSize: root.messageSize
                        color: root.secondaryColour
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}

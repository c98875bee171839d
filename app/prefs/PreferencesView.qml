import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// The Preferences window's content: the sidebar of panes (with its selection
// pill, mouse and Up/Down keyboard navigation) beside the selected pane's page.
// Everything it shows comes from `prefs`; every pane is made with it.
Rectangle {
    id: root

    required property PreferencesModel prefs

    readonly property real sidebarWidth: 210
    readonly property real rowHeight: 28
    readonly property real rowInset: 8
    readonly property real rowSpacing: 2
    readonly property real pillRadius: 8
    readonly property real pillFillOpacity: 0.16
    readonly property real pillStrokeOpacity: 0.28
    readonly property real headerSize: 11
    readonly property real titleSize: 13
    // The sidebar's selection change, a spring of response 0.34 s and damping 0.78.
    readonly property int selectionMs: 340
    readonly property bool dark: appearance.window.hslLightness < 0.5
    readonly property color accent: SettingsKit.accent(dark)
    readonly property color secondary: Qt.rgba(appearance.windowText.r, appearance.windowText.g,
        appearance.windowText.b, 0.55)

    implicitWidth: 720
    implicitHeight: 560
    color: appearance.window

    SystemPalette {
        id: appearance
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.preferredWidth: root.sidebarWidth
            Layout.fillHeight: true
            Layout.bottomMargin: 10

            SidebarMaterial {
                anchors.fill: parent
            }

            Flickable {
                id: sidebar
                objectName: "prefsSidebar"
                anchors.fill: parent
                clip: true
                contentHeight: rows.implicitHeight + root.rowInset
                boundsBehavior: Flickable.StopAtBounds
                focus: true
                activeFocusOnTab: true
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }
                Keys.onUpPressed: root.prefs.moveSelection(-1)
                Keys.onDownPressed: root.prefs.moveSelection(1)
                Keys.onLeftPressed: {}
                Keys.onRightPressed: {}

                Rectangle {
                    id: pill
                    objectName: "selectionPill"
                    readonly property Item target: {
                        for (let i = 0; i < rowRepeater.count; ++i) {
                            const entry = rowRepeater.itemAt(i);
                            if (entry && entry.selected)
                                return entry;
                        }
                        return null;
                    }
                    visible: target !== null
                    x: rows.x
                    y: target ? rows.y + target.y + target.rowY : 0
                    width: rows.width
                    height: root.rowHeight
                    radius: root.pillRadius
                    color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, root.pillFillOpacity)
                    border.width: 1
                    border.color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, root.pillStrokeOpacity)

                    Behavior on y {
                        enabled: root.prefs.paneAnimated
                        NumberAnimation {
                            duration: root.selectionMs
                            easing.type: Easing.OutBack
                            easing.overshoot: 0.6
                        }
                    }
                }

                ColumnLayout {
                    id: rows
                    x: root.rowInset
                    y: root.rowInset
                    width: sidebar.width - 2 * root.rowInset
                    spacing: root.rowSpacing

                    Repeater {
                        id: rowRepeater
                        model: root.prefs.panes

                        delegate: ColumnLayout {
                            id: entry
                            required property var modelData
                            readonly property bool selected: root.prefs.pane === modelData.rawValue
                            readonly property real rowY: rowButton.y

                            Layout.fillWidth: true
                            spacing: 2

                            Text {
                                objectName: "sectionHeader_" + entry.modelData.rawValue
                                visible: entry.modelData.sectionHeader.length > 0
                                text: entry.modelData.sectionHeader
                                textFormat: Text.PlainText
                                font.pixelSize: root.headerSize
                                font.weight: Font.DemiBold
                                color: root.secondary
                                leftPadding: 8
                                rightPadding: 8
                                topPadding: 10
                                bottomPadding: 2
                            }

                            Item {
                                id: rowButton
                                objectName: "paneRow_" + entry.modelData.rawValue
                                Layout.fillWidth: true
                                implicitHeight: root.rowHeight
                                Accessible.role: Accessible.ListItem
                                Accessible.name: entry.modelData.title
                                Accessible.selected: entry.selected
                                Accessible.selectable: true
                                Accessible.onPressAction: root.prefs.select(entry.modelData.rawValue)

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 8
                                    anchors.rightMargin: 8
                                    spacing: 8

                                    SettingsIconSquare {
                                        symbol: entry.modelData.symbol
                                        tintName: entry.modelData.tint
                                        size: 20
                                    }
                                    Text {
                                        text: entry.modelData.title
                                        textFormat: Text.PlainText
                                        font.pixelSize: root.titleSize
                                        maximumLineCount: 1
                                        elide: Text.ElideRight
                                        color: appearance.windowText
                                        Layout.fillWidth: true
                                        Accessible.ignored: true
                                    }
                                }

                                TapHandler {
                                    onTapped: {
                                        sidebar.forceActiveFocus();
                                        root.prefs.select(entry.modelData.rawValue);
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Qt.rgba(appearance.windowText.r, appearance.windowText.g, appearance.windowText.b, 0.12)
        }

        Loader {
            id: detail
            objectName: "prefsDetail"
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The pane's page, made with the model; a pane whose page is not in
            // the module shows its header alone.
            function load() {
                const page = root.prefs.page;
                if (page.source.length > 0)
                    setSource(page.source, {
                        "prefs": root.prefs
                    });
                else
                    sourceComponent = headerOnly;
            }

            Component.onCompleted: load()

            Connections {
                target: root.prefs
                function onPaneChanged() {
                    detail.load();
                }
            }
        }
    }

    Component {
        id: headerOnly
        ColumnLayout {
            spacing: 0
            PaneHeader {
                Layout.fillWidth: true
                title: root.prefs.page.title
                subtitle: root.prefs.page.subtitle
                symbol: root.prefs.page.symbol
                tintName: root.prefs.page.tint
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Brevane

// The shelf's section of the expanded panel: a header, then a dashed drop
// zone while the shelf is empty, else one strip of tiles that never scrolls:
// running copies first, then the shelf's files, then a count of the rest.
// The panel binds `shelf`, its width and whether files hover over it.
Item {
    id: root

    required property ShelfModel shelf
    property real panelWidth: 440
    property bool dropTargeted: false

    readonly property var split: root.shelf.layout(root.panelWidth, root.shelf.pending.length, root.shelf.items.length)
    readonly property bool empty: root.shelf.items.length === 0 && root.shelf.pending.length === 0
    readonly property color tileFill: Qt.rgba(1, 1, 1, 0.08)

    implicitWidth: root.panelWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width
        spacing: 8

        Row {
            objectName: "shelfHeader"
            width: parent.width
            spacing: 10
            Text {
                text: "Shelf"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.4
                color: BrevanePalette.systemSecondary
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
            }
            Item { width: parent.width - 10 * 2 - clearButton.width - 30; height: 1 }
            // Linux has no AirDrop: the share buttons are not offered.
            AbstractButton {
                id: clearButton
                objectName: "shelfClearButton"
                visible: root.shelf.items.length > 0
                width: 16
                height: 16
                hoverEnabled: true
                Accessible.name: "Clear the shelf"
                ToolTip.visible: hovered
                ToolTip.text: "Clear the shelf"
                contentItem: CardSymbol { name: "trash"; size: 12; tint: BrevanePalette.systemSecondary }
                onClicked: root.shelf.clear()
            }
        }

        // The drop zone of an empty shelf.
        Item {
            objectName: "shelfDropZone"
            visible: root.empty
            width: parent.width
            height: 56
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: root.dropTargeted ? Qt.rgba(BrevanePalette.accentViolet.r, BrevanePalette.accentViolet.g, BrevanePalette.accentViolet.b, 0.14) : "transparent"
            }
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeWidth: 1.5
                    strokeColor: root.dropTargeted ? BrevanePalette.accentViolet : BrevanePalette.systemSecondary
                    fillColor: "transparent"
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [5 / 1.5, 5 / 1.5]
                    capStyle: ShapePath.FlatCap
                    joinStyle: ShapePath.MiterJoin
                    startX: 10.75; startY: 0.75
                    PathLine { x: root.width - 10.75; y: 0.75 }
                    PathArc { x: root.width - 0.75; y: 10.75; radiusX: 10; radiusY: 10 }
                    PathLine { x: root.width - 0.75; y: 56 - 10.75 }
                    PathArc { x: root.width - 10.75; y: 56 - 0.75; radiusX: 10; radiusY: 10 }
                    PathLine { x: 10.75; y: 56 - 0.75 }
                    PathArc { x: 0.75; y: 56 - 10.75; radiusX: 10; radiusY: 10 }
                    PathLine { x: 0.75; y: 10.75 }
                    PathArc { x: 10.75; y: 0.75; radiusX: 10; radiusY: 10 }
                }
            }
            Text {
                objectName: "shelfDropText"
                anchors.centerIn: parent
                text: root.dropTargeted ? "Release to add" : "Drop files here"
                font.pixelSize: 12
                color: BrevanePalette.systemSecondary
                textFormat: Text.PlainText
            }
        }

        // The strip.
        Item {
            visible: !root.empty
            width: parent.width
            height: 64
            clip: true
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                Repeater {
                    objectName: "shelfPendingTiles"
                    model: root.shelf.pending.slice(0, root.split.pending)
                    delegate: Rectangle {
                        id: pendingTile
                        required property var modelData
                        readonly property bool known: modelData.fraction !== null && modelData.fraction !== undefined
                        width: 68
                        height: pendingColumn.implicitHeight + 12
                        radius: 8
                        color: root.tileFill
                        Accessible.name: modelData.accessibleName
                        ToolTip.text: modelData.toolTip
                        ToolTip.visible: pendingHover.hovered
                        HoverHandler {
                            id: pendingHover
                        }
                        Column {
                            id: pendingColumn
                            anchors.centerIn: parent
                            spacing: 4
                            Item {
                                width: 34
                                height: 34
                                anchors.horizontalCenter: parent.horizontalCenter
                                CardSymbol { anchors.centerIn: parent; name: "doc.fill"; size: 30; tint: BrevanePalette.systemPrimary; opacity: 0.45 }
                                BusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: !pendingTile.known; visible: running }
                            }
                            Text {
                                width: 56
                                horizontalAlignment: Text.AlignHCenter
                                text: pendingTile.modelData.downloading
                                    ? (pendingTile.known ? Math.floor(pendingTile.modelData.fraction * 100) + "%" : "Downloading…")
                                    : pendingTile.modelData.name
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                font.pixelSize: 9
                                color: BrevanePalette.systemSecondary
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }

                Repeater {
                    objectName: "shelfItemTiles"
                    model: root.shelf.items.slice(0, root.split.items)
                    delegate: Rectangle {
                        id: itemTile
                        required property var modelData
                        width: 68
                        height: itemColumn.implicitHeight + 12
                        radius: 8
                        color: root.tileFill
                        Accessible.name: modelData.name
                        Column {
                            id: itemColumn
                            anchors.centerIn: parent
                            spacing: 4
                            Item {
                                width: 34
                                height: 34
                                anchors.horizontalCenter: parent.horizontalCenter
                                // The file's own icon where the desktop's theme has one.
                                NotchViewImage {
                                    id: fileIcon
                                    objectName: "shelfItemIcon"
                                    anchors.fill: parent
                                    image: itemTile.modelData.icon
                                }
                                CardSymbol { anchors.centerIn: parent; visible: !fileIcon.hasImage; name: "doc.fill"; size: 30; tint: BrevanePalette.systemPrimary }
                            }
                            Text {
                                width: 56
                                horizontalAlignment: Text.AlignHCenter
                                text: itemTile.modelData.name
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                font.pixelSize: 9
                                color: BrevanePalette.systemSecondary
                                textFormat: Text.PlainText
                            }
                        }
                        // Dragging a tile out offers its file.
                        Drag.active: dragArea.drag.active
                        Drag.dragType: Drag.Automatic
                        Drag.supportedActions: Qt.CopyAction
                        Drag.mimeData: { "text/uri-list": itemTile.modelData.url.toString() }
                        MouseArea {
                            id: dragArea
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            drag.target: parent
                            onClicked: mouse => { if (mouse.button === Qt.RightButton) menu.popup() }
                        }
                        Menu {
                            id: menu
                            objectName: "shelfItemMenu"
                            MenuItem {
                                text: "Show in File Manager"
                                onTriggered: root.shelf.showInFileManager(itemTile.modelData.url)
                            }
                            MenuSeparator {}
                            MenuItem {
                                text: "Remove"
                                onTriggered: root.shelf.remove(itemTile.modelData.url)
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "shelfOverflow"
                    visible: root.split.hidden > 0
                    width: 40
                    height: 56
                    radius: 8
                    color: root.tileFill
                    Accessible.name: root.split.hidden + " more file" + (root.split.hidden === 1 ? "" : "s") + " on the shelf"
                    Text {
                        objectName: "shelfOverflowText"
                        anchors.centerIn: parent
                        text: "+" + root.split.hidden
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: BrevanePalette.systemSecondary
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}

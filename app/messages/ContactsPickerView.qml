import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// Picks VIPs from the user's address books: a search field over the people
// with a name and a number or address, one line per handle; a click (or Space
// on a focused line) hands that handle to the owner through the model's pick
// callback and marks the line as added for as long as the view stands.
//
// Its owners (the Text VIPs pane as a sheet, onboarding's VIP page inside the
// page) give it:
// - `model`: a fresh ContactsPickerModel for this showing, made with the
//   address books and the owner's pick callback; the view starts it each time
//   it is shown;
// - `permissions`: the shell's PermissionsModel, whose opener the no-access
//   page offers;
// - `embedded`: false for a sheet (the header with its Done button, Return as
//   its default action, a fixed 420 × 480), true inside another page (neither
//   header nor fixed size: it takes the size its container gives);
// and hear `closed()` when the person presses Done.
FocusScope {
    id: root

    required property ContactsPickerModel model
    required property PermissionsModel permissions
    property bool embedded: false

    signal closed()

    readonly property real sheetWidth: 420
    readonly property real sheetHeight: 480
    readonly property real titleSize: 14
    readonly property real headerInsetX: 16
    readonly property real headerInsetY: 12
    readonly property real stateSpacing: 10
    readonly property real waitingTextSize: 12
    readonly property real deniedSymbolSize: 32
    readonly property real deniedTitleSize: 13
    readonly property real deniedTextSize: 11
    readonly property real deniedTextInset: 24
    readonly property real fieldInsetX: 16
    readonly property real fieldInsetY: 10
    readonly property real listInsetY: 4
    readonly property real emptyTextSize: 12
    readonly property real hintSize: 10
    readonly property real hintInset: 8
    readonly property real rowSpacing: 10
    readonly property real rowInsetX: 16
    readonly property real rowInsetY: 6
    readonly property real avatarSide: 30
    readonly property real placeholderSymbolSize: 13
    readonly property real nameSize: 12
    readonly property real linesSpacing: 3
    readonly property real lineSpacing: 6
    readonly property real lineSize: 11

    readonly property bool waiting: root.model.stateName === "unknown" || root.model.stateName === "loading"
    // No address book at all: said as what it is, not as a refusal.
    readonly property bool missing: root.model.stateName === "missing"
    readonly property color primaryColour: system.windowText
    readonly property color secondaryColour: Qt.rgba(system.windowText.r, system.windowText.g,
        system.windowText.b, 0.55)
    readonly property bool darkAppearance: system.window.hslLightness < 0.5
    readonly property color accent: darkAppearance ? BrevanePalette.accentViolet : BrevanePalette.lightAccent

    implicitWidth: root.sheetWidth
    implicitHeight: root.sheetHeight

    Binding {
        target: root
        property: "width"
        value: root.sheetWidth
        when: !root.embedded
    }
    Binding {
        target: root
        property: "height"
        value: root.sheetHeight
        when: !root.embedded
    }

    // Done is the sheet's default action: Return reaches it from the search
    // field and from a focused line alike, as neither takes Return for itself.
    Keys.onReturnPressed: event => root.done(event)
    Keys.onEnterPressed: event => root.done(event)

    function done(event) {
        event.accepted = !root.embedded;
        if (!root.embedded)
            root.closed();
    }

    // The search field is where typing goes once the list is there, as a sheet's first field is,
    // whichever scope the owner put the picker in.
    Connections {
        target: root.model
        function onStateChanged() {
            if (root.model.stateName === "ready" && root.visible)
                searchField.forceActiveFocus();
        }
    }

    // Each showing reads the address books anew.
    Component.onCompleted: {
        if (root.visible)
            root.model.start();
    }
    onVisibleChanged: {
        if (root.visible)
            root.model.start();
    }

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    Rectangle {
        anchors.fill: parent
        color: system.window
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "pickerHeader"
            visible: !root.embedded
            Layout.fillWidth: true
            Layout.leftMargin: root.headerInsetX
            Layout.rightMargin: root.headerInsetX
            Layout.topMargin: root.headerInsetY
            Layout.bottomMargin: root.headerInsetY

            Label {
                text: "Add VIPs from Contacts"
                color: root.primaryColour
                font.pixelSize: root.titleSize
                font.weight: Font.DemiBold
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "doneButton"
                text: "Done"
                highlighted: true
                focusPolicy: Qt.NoFocus
                onClicked: root.closed()
            }
        }
        Rectangle {
            visible: !root.embedded
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qt.rgba(root.primaryColour.r, root.primaryColour.g, root.primaryColour.b, 0.12)
        }

        ColumnLayout {
            objectName: "pickerWaiting"
            visible: root.waiting
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: root.stateSpacing

            Item {
                Layout.fillHeight: true
            }
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: root.waiting
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Loading contacts…"
                color: root.secondaryColour
                font.pixelSize: root.waitingTextSize
            }
            Item {
                Layout.fillHeight: true
            }
        }

        ColumnLayout {
            objectName: "pickerDenied"
            visible: root.model.stateName === "denied" || root.missing
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: root.stateSpacing

            Item {
                Layout.fillHeight: true
            }
            CardSymbol {
                Layout.alignment: Qt.AlignHCenter
                name: "person.crop.circle.badge.xmark"
                size: root.deniedSymbolSize
                tint: root.secondaryColour
            }
            Label {
                objectName: "pickerDeniedTitle"
                Layout.alignment: Qt.AlignHCenter
                text: root.missing ? "No address books found" : "Brevane doesn't have Contacts access"
                color: root.primaryColour
                font.pixelSize: root.deniedTitleSize
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: root.deniedTextInset
                Layout.rightMargin: root.deniedTextInset
                objectName: "pickerDeniedText"
                text: (root.missing
                      ? "Brevane lists the contacts in ~/.local/share/contacts (as vdirsyncer or khard keep them) "
                        + "or in the desktop's address book service, and there are none yet. "
                      : "Turn it on by making your address books readable (the contacts folder, or the "
                        + "desktop's address book service), then reopen this window. ")
                      + (root.embedded
                      ? "You can still add people by their number or email in Preferences › Text VIPs."
                      : "You can always add VIPs by typing a number or email instead.")
                color: root.secondaryColour
                font.pixelSize: root.deniedTextSize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Button {
                objectName: "openSettingsButton"
                Layout.alignment: Qt.AlignHCenter
                visible: !root.missing
                text: "Open Contacts Folder"
                onClicked: root.permissions.openPrivacyPane("Privacy_Contacts")
            }
            Item {
                Layout.fillHeight: true
            }
        }

        ColumnLayout {
            objectName: "pickerReady"
            visible: root.model.stateName === "ready"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.leftMargin: root.fieldInsetX
                Layout.rightMargin: root.fieldInsetX
                Layout.topMargin: root.fieldInsetY
                Layout.bottomMargin: root.fieldInsetY
                placeholderText: "Search name, number, or email"
                text: root.model.search
                onTextEdited: root.model.search = text
            }

            ListView {
                id: list
                objectName: "contactList"
                visible: root.model.count > 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                topMargin: root.listInsetY
                bottomMargin: root.listInsetY
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.model
                ScrollBar.vertical: ScrollBar {}
                delegate: contactRow
            }

            Label {
                objectName: "emptyText"
                visible: root.model.count === 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: root.model.emptyText
                textFormat: Text.PlainText
                color: root.secondaryColour
                font.pixelSize: root.emptyTextSize
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.rgba(root.primaryColour.r, root.primaryColour.g, root.primaryColour.b, 0.12)
            }
            Label {
                Layout.fillWidth: true
                padding: root.hintInset
                text: "Click a number or email to add it as a VIP. Photos come along automatically."
                color: root.secondaryColour
                font.pixelSize: root.hintSize
                wrapMode: Text.WordWrap
            }
        }
    }

    Component {
        id: contactRow

        Item {
            id: row

            required property int index
            required property string name
            required property var photo
            required property var handles

            width: ListView.view.width
            implicitHeight: content.implicitHeight + 2 * root.rowInsetY

            Row {
                id: content
                x: root.rowInsetX
                y: root.rowInsetY
                width: row.width - 2 * root.rowInsetX
                spacing: root.rowSpacing

                Item {
                    width: root.avatarSide
                    height: root.avatarSide
                    Accessible.ignored: true

                    Rectangle {
                        anchors.fill: parent
                        visible: !avatar.hasImage
                        radius: width / 2
                        color: Qt.rgba(root.primaryColour.r, root.primaryColour.g, root.primaryColour.b, 0.08)
                    }
                    CardSymbol {
                        anchors.centerIn: parent
                        visible: !avatar.hasImage
                        name: "person.fill"
                        size: root.placeholderSymbolSize
                        tint: root.secondaryColour
                    }
                    NotchViewImage {
                        id: avatar
                        objectName: "contactAvatar"
                        anchors.fill: parent
                        image: row.photo
                        radius: width / 2
                    }
                }

                Column {
                    width: content.width - root.avatarSide - content.spacing
                    spacing: root.linesSpacing

                    Label {
                        width: parent.width
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: root.primaryColour
                        font.pixelSize: root.nameSize
                        font.weight: Font.DemiBold
                    }

                    // By count, not by the list itself: marking a line as added
                    // keeps the lines (and the keyboard focus on them) in place.
                    Repeater {
                        model: row.handles.length

                        delegate: AbstractButton {
                            id: line

                            required property int index
                            readonly property var entry: row.handles[line.index]

                            objectName: "handleLine"
                            enabled: !line.entry.added
                            focusPolicy: Qt.StrongFocus
                            hoverEnabled: true
                            implicitWidth: lineContent.implicitWidth
                            implicitHeight: lineContent.implicitHeight
                            Accessible.name: line.entry.accessibleName
                            ToolTip.visible: line.hovered
                            ToolTip.text: line.entry.toolTip
                            onClicked: root.model.pick(row.index, line.index)
                            onActiveFocusChanged: {
                                if (line.activeFocus)
                                    list.positionViewAtIndex(row.index, ListView.Contain);
                            }

                            contentItem: Row {
                                id: lineContent
                                spacing: root.lineSpacing

                                CardSymbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: line.entry.added ? "checkmark.circle.fill" : "plus.circle"
                                    size: root.lineSize
                                    tint: line.entry.added ? BrevanePalette.systemGreen : root.accent
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: line.entry.text
                                    textFormat: Text.PlainText
                                    color: line.entry.added ? root.secondaryColour : root.primaryColour
                                    font.pixelSize: root.lineSize
                                    font.underline: line.visualFocus
                                }
                            }
                            // The whole rectangle takes the click, not just the glyphs.
                            background: Rectangle {
                                color: "transparent"
                                radius: 3
                                border.width: line.visualFocus ? 1 : 0
                                border.color: root.accent
                            }
                        }
                    }
                }
            }
        }
    }
}

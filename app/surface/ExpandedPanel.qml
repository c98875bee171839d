import QtQuick
import Brevane

// The expanded panel: a black glass sheet of tiles, `layout.panelWidth` wide
// and as high as what it holds. Top to bottom: the tiles row, then the
// calendar, reminders and timer sections, each behind its setting, the media
// tile (now playing behind its setting, then always the volume row) and the
// shelf behind its setting. The sections are views of other areas that plug
// in by name (see PanelSection): one not built yet is left out and takes no
// space, and takes its place when it lands. Each is made with the models its
// view names:
//   CalendarSection   calendar, settings
//   RemindersSection  model (the reminders), settings
//   TimerSection      timer
//   NowPlayingSection nowPlaying, lyrics, audioLevels
//   ShelfSection      shelf, panelWidth, dropTargeted (the last two kept current)
// The whole sheet takes drops of URL lists: the files among them go to the
// shelf in one call, in the order they came; anything else is accepted and
// dropped.
Item {
    id: root

    required property LayoutModel layout
    required property SettingsModel settings
    property ShelfModel shelf: null
    property BatteryModel battery: null
    property CalendarModel calendar: null
    property RemindersModel reminders: null
    property FocusTimerModel timer: null
    property NowPlayingModel nowPlaying: null
    property LyricsModel lyrics: null
    property AudioLevelsModel audioLevels: null
    property VolumeModel volume: null

    // The day the row shows, taken again each time the panel comes on screen.
    property date today: new Date()

    // The panel, kept since it was made, comes on screen again: the day, and
    // each section that offers cameOnScreen() asks again for what it shows.
    // A section made just now asked as it was made.
    function cameOnScreen() {
        root.today = new Date()
        for (const slot of [calendarSection, remindersSection, timerSection, nowPlayingSection, shelfSection]) {
            if (slot.section && typeof slot.section.cameOnScreen === "function")
                slot.section.cameOnScreen()
        }
    }
    // Where the sections' views are looked for: the module itself, or a test's folder.
    property string sectionFolderForTesting: ":/Brevane/"
    // Files hover over the sheet.
    readonly property bool dropTargeted: dropArea.containsDrag

    readonly property real sheetPadding: 10
    readonly property real sectionSpacing: 8
    readonly property real rowSidePadding: 12
    readonly property real rowBottomPadding: 2
    readonly property real mediaSpacing: 12
    readonly property string uriListFormat: "text/uri-list"
    readonly property color glassFill: "black"

    width: layout.panelWidth
    implicitHeight: sheet.implicitHeight + 2 * sheetPadding
    height: implicitHeight

    // A tile on the glass, opaque inside down to the glass's sheen.
    component GlassTile: PanelTile {
        backdrop: root.glassFill
        backdropEnd: root.height - glass.sheenHeight - root.sheetPadding - y
    }

    PanelGlass {
        id: glass
        anchors.fill: parent
        fill: root.glassFill
        topRadius: 0
        emphasized: false
    }

    Column {
        id: sheet
        objectName: "panelSheet"
        x: root.sheetPadding
        y: root.sheetPadding
        width: root.width - 2 * root.sheetPadding
        spacing: root.sectionSpacing

        Item {
            width: sheet.width
            height: tilesRow.implicitHeight + root.rowBottomPadding
            TilesRow {
                id: tilesRow
                objectName: "tilesRow"
                x: root.rowSidePadding
                width: parent.width - 2 * root.rowSidePadding
                height: implicitHeight
                today: root.today
                row: TilesRowModel {
                    settings: root.settings
                    battery: root.battery
                }
            }
        }

        GlassTile {
            objectName: "calendarTile"
            width: sheet.width
            visible: calendarSection.present
            PanelSection {
                id: calendarSection
                width: parent.width
                name: "CalendarSection"
                folder: root.sectionFolderForTesting
                gate: root.settings.showCalendar
                properties: ({calendar: root.calendar, settings: root.settings})
            }
        }

        GlassTile {
            objectName: "remindersTile"
            width: sheet.width
            visible: remindersSection.present
            PanelSection {
                id: remindersSection
                width: parent.width
                name: "RemindersSection"
                folder: root.sectionFolderForTesting
                gate: root.settings.showReminders
                properties: ({model: root.reminders, settings: root.settings})
            }
        }

        GlassTile {
            objectName: "timerTile"
            width: sheet.width
            visible: timerSection.present
            PanelSection {
                id: timerSection
                width: parent.width
                name: "TimerSection"
                folder: root.sectionFolderForTesting
                gate: root.settings.showTimer
                properties: ({timer: root.timer})
            }
        }

        // Always there: with now playing switched off it holds the volume row alone.
        GlassTile {
            id: mediaTile
            objectName: "mediaTile"
            width: sheet.width
            visible: root.volume !== null || nowPlayingSection.present
            Column {
                width: parent.width
                spacing: root.mediaSpacing
                PanelSection {
                    id: nowPlayingSection
                    width: parent.width
                    name: "NowPlayingSection"
                    folder: root.sectionFolderForTesting
                    gate: root.settings.showNowPlaying
                    properties: ({nowPlaying: root.nowPlaying, lyrics: root.lyrics, audioLevels: root.audioLevels})
                }
                Loader {
                    objectName: "volumeRow"
                    width: parent.width
                    active: root.volume !== null
                    visible: active
                    sourceComponent: VolumeRow {
                        volume: root.volume
                    }
                }
            }
        }

        GlassTile {
            objectName: "shelfTile"
            width: sheet.width
            visible: shelfSection.present
            PanelSection {
                id: shelfSection
                width: parent.width
                name: "ShelfSection"
                folder: root.sectionFolderForTesting
                gate: root.settings.showShelf
                properties: ({shelf: root.shelf, panelWidth: root.layout.panelWidth, dropTargeted: root.dropTargeted})
            }
        }
    }

    Binding {
        target: shelfSection.section
        when: shelfSection.present
        property: "panelWidth"
        value: root.layout.panelWidth
    }
    Binding {
        target: shelfSection.section
        when: shelfSection.present
        property: "dropTargeted"
        value: root.dropTargeted
    }

    DropArea {
        id: dropArea
        objectName: "panelDropArea"
        anchors.fill: parent
        keys: [root.uriListFormat]
        onDropped: (drop) => {
            const files = PanelSheet.fileUrls(drop.urls)
            if (files.length > 0 && root.shelf !== null)
                root.shelf.add(files)
            drop.accept(Qt.CopyAction)
        }
    }
}

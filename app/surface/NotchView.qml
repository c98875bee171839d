import QtQuick
import Brevane

// The whole content of one screen's notch panel. From the card model, the
// settings and the screen's layout record it shows one thing at a time: the
// card of the moment, the expanded panel, or the resting notch (the
// live-activity wings or the notch shape, with the now-playing peek strip
// under it while the panel peeks). It writes back into the layout record the
// sizes of what it shows, each only when it really changed, and never a zero
// presented size.
Item {
    id: root

    required property LayoutModel layout
    required property ActivityModel model
    required property SettingsModel settings
    required property NowPlayingModel nowPlaying
    required property LiveActivityModel live
    required property AIStore aiStore
    // Where the cards' links and codes go (a CardDesktop); without it they do nothing.
    property QtObject desktop: null
    // The models the expanded panel's tiles show; a tile whose model is not
    // given is left out.
    property ShelfModel shelf: null
    property BatteryModel battery: null
    property CalendarModel calendar: null
    property RemindersModel reminders: null
    property FocusTimerModel timer: null
    property LyricsModel lyrics: null
    property AudioLevelsModel audioLevels: null
    property VolumeModel volume: null
    // Files are dragged over the expanded panel.
    readonly property bool dropTargeted: expandedPanel.item ? expandedPanel.item.dropTargeted : false

    readonly property bool cardVisible: model.hasCurrent && settings.showCardsInNotch
    readonly property bool showsLiveActivity: live.kinds.length > 0 && (layout.notched || !layout.fullScreenCovered)
    // "card", "panel" or "resting": the one thing the notch shows now.
    readonly property string content: cardVisible && !layout.dragActive ? "card"
        : layout.hovering ? "panel" : "resting"
    // "wings", "shape" or "none": what the resting notch shows.
    readonly property string restingContent: showsLiveActivity ? "wings"
        : (layout.style === "tab" || layout.revealing) ? "shape" : "none"
    readonly property bool headerShown: layout.hovering || cardVisible
    // Whether anything shows or is about to grow into view: the window is
    // off the screen while nothing does.
    readonly property bool drawsAnything: content !== "resting" || layout.peeking || header.visible
        || cardSlot.visible || panelSlot.visible || wings.visible || notchShape.visible || peekSlot.visible

    // The wings and the notch shape cross-fade (ease in and out, 0.35 s);
    // when the shell ends a reveal the shape fades out over 0.6 s, and when a
    // full-screen window covers or uncovers the screen what changes fades in
    // 0.2 s, both easing out.
    readonly property int crossFadeDuration: 350
    readonly property int revealEndDuration: 600
    readonly property int coverDuration: 200
    readonly property var easeOutCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
    readonly property real notchCornerRadius: 10
    readonly property real headerInset: 30
    readonly property real headerFlare: 22
    readonly property real unnotchedGap: 8
    readonly property real peekGap: 4

    // The last card shown, kept while it folds back up after the model let it go.
    property var shownCard: model.currentCard
    Connections {
        target: root.model
        function onCurrentChanged() {
            if (root.model.hasCurrent)
                root.shownCard = root.model.currentCard
        }
    }

    // What the resting notch draws: restingContent as it was when made, then
    // taken over one turn after each change with the fade its cause asks for
    // (the record's changes of a turn are all known by then, whatever order
    // their signals came in).
    property string drawnRestingContent: restingContent
    property string fadeCause: ""
    property int restingFadeDuration: crossFadeDuration
    property bool restingFadeEasesOut: false
    function commitResting() {
        restingFadeDuration = fadeCause === "revealEnd" ? revealEndDuration
            : fadeCause === "cover" ? coverDuration : crossFadeDuration
        restingFadeEasesOut = fadeCause !== ""
        fadeCause = ""
        drawnRestingContent = restingContent
    }
    onRestingContentChanged: {
        if (restingContent === "wings")
            wings.wake()
        Qt.callLater(root.commitResting)
    }

    // The expanded panel is made the first time it comes on screen, and kept:
    // a session that never opens it does not hold its sections in memory. Each
    // time it comes on screen: a fresh battery reading, the day again, and its
    // sections ask again for what they show (a new panel's sections ask as
    // they are made).
    function panelCameOnScreen() {
        const made = expandedPanel.made
        if (!made) {
            expandedPanel.make()
            PanelSheet.layOut(panelColumn)
        }
        // Null only while this view is being made; the panel then takes today itself.
        if (expandedPanel.item) {
            if (made)
                expandedPanel.item.cameOnScreen()
            else
                expandedPanel.item.today = new Date()
        }
        if (root.battery)
            root.battery.refreshDetail()
    }
    onContentChanged: {
        if (root.content === "panel")
            root.panelCameOnScreen()
        else if (root.content === "card")
            card.make()
    }
    Connections {
        target: root.layout
        function onRevealingChanged() {
            if (!root.layout.revealing)
                root.fadeCause = "revealEnd"
            Qt.callLater(root.commitResting)
        }
        function onFullScreenCoveredChanged() {
            root.fadeCause = "cover"
            Qt.callLater(root.commitResting)
        }
    }

    NotchViewActions {
        id: cardActions
        model: root.model
        aiStore: root.aiStore
        desktop: root.desktop
    }

    // Write-backs. The layout record keeps the last non-zero presented size.
    function writePresentedSize(width, height) {
        if (width === 0 && height === 0)
            return
        const stored = layout.presentedSize
        if (stored.width === width && stored.height === height)
            return
        layout.presentedSize = Qt.size(width, height)
    }
    function writePeekSize(width, height) {
        const stored = layout.peekSize
        if (stored.width === width && stored.height === height)
            return
        layout.peekSize = Qt.size(width, height)
    }
    function writeRestingWidth(width) {
        if (layout.restingWidth === width)
            return
        layout.restingWidth = width
    }
    // What the card or the panel measures now; zero while neither shows.
    readonly property size measuredPresentation: content === "card" ? Qt.size(cardSlot.width, cardSlot.height)
        : content === "panel" ? Qt.size(panelSlot.width, panelSlot.height) : Qt.size(0, 0)
    onMeasuredPresentationChanged: Qt.callLater(root.writePendingPresentedSize)
    Component.onCompleted: {
        if (root.content === "panel") {
            expandedPanel.make()
            PanelSheet.layOut(panelColumn)
        }
        if (root.content === "card")
            card.make()
        if (root.restingContent === "wings")
            wings.wake()
        // From here on drawnRestingContent follows only through commitResting.
        root.commitResting()
        Qt.callLater(root.writePendingPresentedSize)
    }
    function writePendingPresentedSize() {
        writePresentedSize(measuredPresentation.width, measuredPresentation.height)
    }

    // The black band around the notch behind a card or the panel.
    GrowDown {
        id: header
        objectName: "header"
        anchors.horizontalCenter: parent.horizontalCenter
        shown: root.headerShown
        enabled: false
        FlaredStrip {
            width: NotchViewTexts.stripWidth(root.layout.panelWidth)
            height: root.layout.menuBarHeight
            inset: root.headerInset
            flare: root.headerFlare
        }
    }

    // The card of the moment, made when the first card drops and kept.
    GrowDown {
        id: cardSlot
        objectName: "cardSlot"
        anchors.horizontalCenter: parent.horizontalCenter
        shown: root.content === "card"
        width: card.width
        height: card.height
        // A card without controls lets the pointer through; a persistent one, or
        // one showing a button, takes clicks and hovering.
        enabled: card.item ? card.item.acceptsPointer : false
        ViewOnDemand {
            id: card
            view: "CardView.qml"
            viewName: "notchCard"
            followed: ({
                card: () => root.shownCard,
                actions: () => cardActions.actions,
                menuBarHeight: () => root.layout.menuBarHeight,
                queuedCount: () => root.model.queuedCount,
                showReply: () => root.layout.hovering,
                floating: () => false,
                cardWidth: () => root.layout.panelWidth,
            })
        }
    }

    // The expanded panel hangs under a clear strip one point short of the menu bar.
    GrowDown {
        id: panelSlot
        objectName: "panelSlot"
        anchors.horizontalCenter: parent.horizontalCenter
        shown: root.content === "panel"
        width: root.layout.panelWidth
        height: panelColumn.height
        Column {
            id: panelColumn
            Item {
                width: root.layout.panelWidth
                height: Math.max(0, root.layout.menuBarHeight - 1)
            }
            ViewOnDemand {
                id: expandedPanel
                view: "ExpandedPanel.qml"
                viewName: "expandedPanel"
                followed: ({
                    layout: () => root.layout,
                    settings: () => root.settings,
                    shelf: () => root.shelf,
                    battery: () => root.battery,
                    calendar: () => root.calendar,
                    reminders: () => root.reminders,
                    timer: () => root.timer,
                    nowPlaying: () => root.nowPlaying,
                    lyrics: () => root.lyrics,
                    audioLevels: () => root.audioLevels,
                    volume: () => root.volume,
                })
            }
        }
    }

    // The resting notch: the wings, or the notch shape.
    Item {
        objectName: "resting"
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        height: root.layout.collapsedSize.height
        visible: root.content === "resting"
        enabled: false

        // Made the first time a live activity shows, and kept: a start with nothing beside the
        // notch does not load them. They are made over an empty model and given the real one at
        // once, so that the first activity springs them open from the notch as every later one does.
        ViewOnDemand {
            id: wings
            objectName: "wingsSlot"
            anchors.horizontalCenter: parent.horizontalCenter
            view: "LiveActivityPill.qml"
            viewName: "wings"
            property bool awake: false
            function wake() {
                make()
                awake = true
            }
            followed: ({
                live: () => wings.awake ? root.live : null,
                nowPlaying: () => root.nowPlaying,
                pillHeight: () => root.layout.collapsedSize.height,
                centerGap: () => root.layout.notched ? root.layout.collapsedSize.width : root.unnotchedGap,
                shown: () => root.content === "resting" && root.restingContent === "wings",
            })
            opacity: root.content === "resting" && root.drawnRestingContent === "wings" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                NumberAnimation {
                    id: wingsFade
                    objectName: "wingsFade"
                    duration: root.restingFadeDuration
                    easing.type: root.restingFadeEasesOut ? Easing.BezierSpline : Easing.InOutQuad
                    easing.bezierCurve: root.easeOutCurve
                }
            }
            Connections {
                target: wings.item
                function onWidthReported(width) {
                    Qt.callLater(root.writeRestingWidth, width)
                }
            }
        }

        NotchShape {
            id: notchShape
            objectName: "notchShape"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.layout.collapsedSize.width
            height: root.layout.collapsedSize.height
            bottomRadius: root.notchCornerRadius
            fillColor: root.layout.notched ? "black" : root.layout.style === "tab" ? BrevanePalette.halfBlack : BrevanePalette.ultraThinMaterial
            opacity: root.drawnRestingContent === "shape" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                NumberAnimation {
                    id: notchShapeFade
                    objectName: "notchShapeFade"
                    duration: root.restingFadeDuration
                    easing.type: root.restingFadeEasesOut ? Easing.BezierSpline : Easing.InOutQuad
                    easing.bezierCurve: root.easeOutCurve
                }
            }
        }
    }

    // The now-playing peek strip, under the notch while the panel peeks. Made
    // the first time the panel peeks, and kept: its texts and symbols read
    // their fonts, which a start with nothing to show need not do before its
    // first frame.
    GrowDown {
        id: peekSlot
        objectName: "peekSlot"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(root.layout.collapsedSize.height, root.layout.menuBarHeight) + root.peekGap
        shown: root.content === "resting" && root.layout.peeking
        enabled: false
        onShownChanged: if (shown) peek.make()
        Component.onCompleted: if (shown) peek.make()
        ViewOnDemand {
            id: peek
            view: "PeekStrip.qml"
            viewName: "peekStrip"
            followed: ({
                nowPlaying: () => root.nowPlaying,
                active: () => peekSlot.shown,
            })
        }
        Connections {
            target: peek.item
            function onSizeReported(width, height) {
                Qt.callLater(root.writePeekSize, width, height)
            }
        }
    }
}

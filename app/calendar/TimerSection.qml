import QtQuick
import Brevane

// The timer tile of the expanded panel, over the one focus timer. One compact
// row while the current mode has nothing running; otherwise three rows: title
// and picker; status, clock and controls; the block dots or the newest laps.
// Keeps no state of its own: everything is read from the timer at each redraw.
Item {
    id: root

    required property FocusTimerModel timer

    readonly property color workCoral: Qt.rgba(1.0, 0.45, 0.32, 1)
    readonly property color breakTeal: Qt.rgba(0.35, 0.80, 0.85, 1)

    readonly property var run: root.timer.pomodoro
    readonly property var watch: root.timer.stopwatch
    readonly property bool pomodoroMode: root.timer.mode !== "stopwatch"
    readonly property bool idle: root.pomodoroMode ? !root.run : !root.watch

    readonly property string statusText: {
        if (root.pomodoroMode) {
            if (!root.run)
                return "Work · " + root.timer.durationText(root.timer.plan.work);
            if (root.run.isWaiting)
                return "Ready for block " + root.run.blockNumber;
            return root.run.label + " · block " + root.run.blockNumber + " of " + root.timer.plan.longEvery
                    + (root.timer.isPaused ? " · paused" : "");
        }
        return root.watch && root.timer.isPaused ? "Stopwatch · paused" : "Stopwatch";
    }
    readonly property color statusColor: root.pomodoroMode && root.run && !root.run.isWaiting
                                         ? (root.run.isBreak ? root.breakTeal : root.workCoral)
                                         : BrevanePalette.systemSecondary

    // The buttons of the current state, left to right.
    readonly property var controls: {
        if (root.pomodoroMode) {
            if (!root.run)
                return [{ help: "Start", symbol: "play.fill", prominent: true, act: "startPomodoro" }];
            const stop = { help: "Stop", symbol: "stop.fill", prominent: false, act: "stop" };
            if (root.run.isWaiting)
                return [{ help: "Start work", symbol: "play.fill", prominent: true, act: "startWork" }, stop];
            if (root.timer.isPaused)
                return [{ help: "Resume", symbol: "play.fill", prominent: true, act: "resume" }, stop];
            return [{ help: "Pause", symbol: "pause.fill", prominent: true, act: "pause" },
                    { help: root.run.isBreak ? "Skip break" : "Skip block", symbol: "forward.end.fill",
                      prominent: false, act: "skip" }, stop];
        }
        if (!root.watch)
            return [{ help: "Start", symbol: "play.fill", prominent: true, act: "startStopwatch" }];
        const reset = { help: "Reset", symbol: "arrow.counterclockwise", prominent: false, act: "stop" };
        if (root.timer.isPaused)
            return [{ help: "Resume", symbol: "play.fill", prominent: true, act: "resume" }, reset];
        return [{ help: "Pause", symbol: "pause.fill", prominent: true, act: "pause" },
                { help: "Lap", symbol: "flag.fill", prominent: false, act: "lap" }, reset];
    }

    // Filled dots: the blocks done in this cycle, all of them during the long break.
    readonly property int filledDots: {
        if (!root.run)
            return 0;
        const every = root.timer.plan.longEvery;
        const done = root.run.completedWork;
        const filled = done % every;
        if (done >= 1 && filled === 0)
            return root.run.phase === "longBreak" ? every : 0;
        return filled;
    }

    function perform(act: string) {
        switch (act) {
        case "startPomodoro": root.timer.startPomodoro(); break;
        case "startWork": root.timer.startWork(); break;
        case "startStopwatch": root.timer.startStopwatch(); break;
        case "pause": root.timer.pause(); break;
        case "resume": root.timer.resume(); break;
        case "skip": root.timer.skip(); break;
        case "lap": root.timer.lap(); break;
        case "stop": root.timer.stop(); break;
        }
    }

    width: 300
    implicitHeight: root.idle ? compactRow.height : fullLayout.implicitHeight

    component Title: Text {
        text: qsTr("Timer")
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 0.4
        color: BrevanePalette.systemSecondary
    }

    component ModePicker: Rectangle {
        width: segments.implicitWidth + 4
        height: segments.implicitHeight + 4
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.06)

        Row {
            id: segments

            anchors.centerIn: parent
            spacing: 2

            Repeater {
                model: [{ value: "pomodoro", title: qsTr("Pomodoro") }, { value: "stopwatch", title: qsTr("Stopwatch") }]

                Rectangle {
                    id: segment

                    required property var modelData
                    readonly property bool current: root.timer.mode === modelData.value
                    // A running or paused timer locks the picker on its mode; a waiting run does not.
                    readonly property bool enabledNow: !root.timer.isActive || current

                    objectName: "timerMode_" + modelData.value
                    enabled: enabledNow
                    opacity: enabledNow ? 1 : 0.4
                    width: segmentLabel.implicitWidth + 16
                    height: segmentLabel.implicitHeight + 6
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, current ? 0.14 : 0)
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title
                    Accessible.checked: current

                    Text {
                        id: segmentLabel

                        anchors.centerIn: parent
                        text: segment.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.3
                        color: segment.current ? BrevanePalette.systemPrimary : BrevanePalette.systemSecondary
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.timer.mode = segment.modelData.value
                    }
                }
            }
        }
    }

    component ControlButton: Rectangle {
        id: control

        property string help
        property string symbol
        property bool prominent
        property string act

        objectName: "timerButton_" + help
        width: prominent ? 30 : 26
        height: width
        radius: width / 2
        color: prominent ? "white" : Qt.rgba(1, 1, 1, 0.14)
        Accessible.role: Accessible.Button
        Accessible.name: help
        Accessible.onPressAction: root.perform(act)

        CardSymbol {
            anchors.centerIn: parent
            name: control.symbol
            size: control.prominent ? 13 : 11
            tint: control.prominent ? "black" : BrevanePalette.systemPrimary
        }
        MouseArea {
            id: controlMouse

            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.perform(control.act)
        }
        ToolTipText {
            visible: controlMouse.containsMouse
            text: control.help
        }
    }

    component ToolTipText: Text {
        anchors.bottom: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: BrevanePalette.systemSecondary
    }

    // The clock: the timer's readout, redrawn only while it changes and the
    // tile is on screen: up to 30 times a second for a running stopwatch with
    // hundredths, else once a second on the running time's whole seconds.
    component TimerReadout: Text {
        id: readout

        property real size: 26
        property color tint: BrevanePalette.systemPrimary
        property bool precise: true
        property date moment: root.timer.currentMoment()

        readonly property bool continuous: precise && root.watch !== undefined && root.watch !== null
                                           && !root.watch.isPaused && !root.run
        readonly property bool ticking: root.timer.isTicking

        function redraw() {
            readout.moment = root.timer.currentMoment();
        }
        // The next whole second of running time, counted from the anchor.
        function nextTickDelay(): int {
            const since = root.timer.currentMoment().getTime() - root.timer.timelineAnchor.getTime();
            const delay = 1000 - ((since % 1000) + 1000) % 1000;
            return Math.max(1, delay);
        }

        text: root.timer.readout(readout.moment, readout.precise)
        textFormat: Text.PlainText
        font.pixelSize: size
        font.weight: Font.DemiBold
        color: tint
        opacity: root.timer.isPaused ? 0.55 : 1
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.round(size * 0.7)

        Connections {
            target: root.timer
            function onPomodoroChanged() { readout.redraw(); }
            function onStopwatchChanged() { readout.redraw(); }
            function onModeChanged() { readout.redraw(); }
            function onPlanChanged() { readout.redraw(); }
        }
        Timer {
            objectName: "timerFrameClock"
            interval: 34
            repeat: true
            running: readout.continuous && readout.visible
            onTriggered: readout.redraw()
        }
        Timer {
            id: secondClock

            objectName: "timerSecondClock"
            repeat: false
            running: !readout.continuous && readout.ticking && readout.visible
            interval: readout.nextTickDelay()
            onTriggered: {
                readout.redraw();
                secondClock.interval = readout.nextTickDelay();
                secondClock.restart();
            }
            onRunningChanged: if (running) readout.redraw()
        }
    }

    // Idle: title, status (Pomodoro only), picker, a small start button.
    Row {
        id: compactRow

        objectName: "timerCompactRow"
        visible: root.idle
        width: root.width
        spacing: 8

        Title {
            id: compactTitle
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: compactStatus

            objectName: "timerStatus"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.pomodoroMode
            text: root.statusText
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
                color: BrevanePalette.systemSecondary
            elide: Text.ElideRight
            width: Math.max(0, Math.min(implicitWidth, root.width - compactTitle.width - compactPicker.width
                                        - compactStart.width - 4 * 8))
        }
        Item {
            width: Math.max(0, root.width - compactTitle.width - (compactStatus.visible ? compactStatus.width + 8 : 0)
                            - compactPicker.width - compactStart.width - 3 * 8)
            height: 1
        }
        ModePicker {
            id: compactPicker
            anchors.verticalCenter: parent.verticalCenter
        }
        ControlButton {
            id: compactStart

            anchors.verticalCenter: parent.verticalCenter
            help: "Start"
            symbol: "play.fill"
            prominent: false
            act: root.pomodoroMode ? "startPomodoro" : "startStopwatch"
        }
    }

    Column {
        id: fullLayout

        objectName: "timerFullLayout"
        visible: !root.idle
        width: root.width
        spacing: 6

        Item {
            width: root.width
            height: fullPicker.height

            Title {
                anchors.verticalCenter: parent.verticalCenter
            }
            ModePicker {
                id: fullPicker
                anchors.right: parent.right
            }
        }

        Item {
            width: root.width
            height: Math.max(clockColumn.implicitHeight, controlRow.height)

            Column {
                id: clockColumn

                anchors.verticalCenter: parent.verticalCenter
                width: root.width - controlRow.width - 12
                spacing: 1

                Text {
                    objectName: "timerStatus"
                    text: root.statusText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: root.statusColor
                    elide: Text.ElideRight
                    width: parent.width
                }
                TimerReadout {
                    objectName: "timerClock"
                    width: parent.width
                    visible: fullLayout.visible
                }
            }
            Row {
                id: controlRow

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Repeater {
                    model: root.idle ? [] : root.controls

                    ControlButton {
                        required property var modelData

                        anchors.verticalCenter: parent.verticalCenter
                        help: modelData.help
                        symbol: modelData.symbol
                        prominent: modelData.prominent
                        act: modelData.act
                    }
                }
            }
        }

        // The block dots of the cycle.
        Row {
            objectName: "timerDots"
            visible: root.pomodoroMode
            spacing: 5
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("%1 of %2 blocks done").arg(root.filledDots).arg(root.timer.plan.longEvery)

            Repeater {
                model: root.pomodoroMode ? root.timer.plan.longEvery : 0

                Rectangle {
                    required property int index

                    width: 6
                    height: 6
                    radius: 3
                    color: index < root.filledDots ? root.workCoral : Qt.rgba(1, 1, 1, 0.18)
                }
            }
        }

        // The newest three laps.
        Column {
            objectName: "timerLaps"
            visible: !root.pomodoroMode && root.watch && root.watch.lapCount > 0
            width: root.width
            spacing: 2

            Repeater {
                model: root.watch ? root.watch.splits.slice(0, 3) : []

                Item {
                    id: lapRow

                    required property var modelData
                    required property int index

                    width: root.width
                    height: lapName.implicitHeight

                    Text {
                        id: lapName

                        text: qsTr("Lap ") + (root.watch.lapCount - lapRow.index)
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: BrevanePalette.systemSecondary
                    }
                    Text {
                        anchors.right: parent.right
                        text: root.timer.stopwatchText(lapRow.modelData)
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                                        color: BrevanePalette.systemPrimary
                    }
                }
            }
        }
    }
}

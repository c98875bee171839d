import QtQuick
import QtQuick.Controls
import Brevane

// The output-volume slider with its speaker symbol. Every move goes to the
// model throttled; letting go sends the resting position once more, unthrottled,
// so that it always reaches the output.
Item {
    id: root

    required property VolumeModel volume

    readonly property real symbolSize: 12
    readonly property real symbolWidth: 18
    readonly property color accentViolet: BrevanePalette.accentViolet
    readonly property color secondaryColour: BrevanePalette.systemSecondary

    readonly property real spacing: 10

    implicitWidth: 220
    implicitHeight: Math.max(slider.implicitHeight, root.symbolSize)

    CardSymbol {
        objectName: "volumeSymbol"
        anchors.verticalCenter: parent.verticalCenter
        x: (root.symbolWidth - width) / 2
        name: root.volume.symbol
        size: root.symbolSize
        tint: root.secondaryColour
    }

    Slider {
        id: slider

        objectName: "volumeSlider"
        anchors.verticalCenter: parent.verticalCenter
        x: root.symbolWidth + root.spacing
        width: root.width - x
        from: 0
        to: 1
        value: root.volume.level
        palette.highlight: root.accentViolet
        Accessible.name: qsTr("Volume")

        // A round thumb like the panel's other controls; the desktop style's is square.
        handle: Rectangle {
            objectName: "volumeHandle"
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + (slider.availableHeight - height) / 2
            implicitWidth: 14
            implicitHeight: 14
            radius: width / 2
            color: slider.pressed ? Qt.darker("white", 1.15) : "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.25)
        }

        onMoved: root.volume.set(value, true)
        onPressedChanged: {
            if (!pressed)
                root.volume.set(root.volume.level, false)
        }
    }
}

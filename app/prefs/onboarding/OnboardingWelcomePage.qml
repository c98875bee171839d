import QtQuick
import QtQuick.Layouts
import Brevane

// The guide's first page: a dark screen with the icon, the title and what Brevane does.
Item {
    id: root

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0.04, 0.03, 0.08, 1) }
            GradientStop { position: 0.6; color: Qt.rgba(0.09, 0.06, 0.21, 1) }
            GradientStop { position: 1.0; color: Qt.rgba(0.15, 0.10, 0.32, 1) }
        }
    }
    // A warm glow: a disc 200 across blurred with a radius of 70, drawn as the radial falloff such
    // a blur gives, so it has no edge. Painted once, in a buffer as large as the blur reaches.
    Canvas {
        objectName: "welcomeGlow"
        readonly property real discRadius: 100
        readonly property real blur: 70
        readonly property real reach: discRadius + 3 * blur
        width: 2 * reach
        height: 2 * reach
        x: root.width / 2 + 290 - reach
        y: root.height / 2 + 160 - reach
        renderTarget: Canvas.Image
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const gradient = ctx.createRadialGradient(reach, reach, 0, reach, reach, reach);
            // The blurred disc's strength at a distance from its centre: the share of a Gaussian of
            // the blur's spread that falls inside the disc, taken across the edge.
            const erf = x => {
                const t = 1 / (1 + 0.3275911 * Math.abs(x));
                const y = 1 - t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)))) * Math.exp(-x * x);
                return x < 0 ? -y : y;
            };
            const steps = 48;
            for (let i = 0; i <= steps; ++i) {
                const r = reach * i / steps;
                const strength = i === steps ? 0 : 0.5 * (1 - erf((r - discRadius) / (blur * Math.SQRT2)));
                gradient.addColorStop(i / steps, Qt.rgba(0.95, 0.75, 0.35, 0.2 * strength));
            }
            ctx.fillStyle = gradient;
            ctx.fillRect(0, 0, width, height);
        }
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 18

        AppIcon {
            objectName: "welcomeIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
        }
        Text {
            objectName: "welcomeTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Welcome to Brevane"
            textFormat: Text.PlainText
            font.pixelSize: 30
            font.bold: true
            color: "white"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "The messages that matter shouldn't vanish after four seconds.\nBrevane pins them to your notch until you deal with them."
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Qt.rgba(1, 1, 1, 0.78)
        }
    }
}

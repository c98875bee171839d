import QtQuick

// Content that drops down out of the notch and folds back up into it: scaled
// vertically about its top edge and faded in by `amount`, which a spring
// carries to 1 while `shown` and back to 0 when not. Fully opaque from an
// amount of about 0.45; untouched at 1.
Item {
    id: root

    property bool shown: false
    property real amount: shown ? 1 : 0

    // The grow-down spring: response 0.34 s, damping fraction 0.82.
    readonly property real springResponse: 0.34
    readonly property real springDampingFraction: 0.82
    // Qt's spring advances in 16 ms steps with the stiffness and damping per
    // step, so the spring's angular frequency is carried over per step.
    readonly property real springStep: 0.016
    readonly property real angularFrequency: 2 * Math.PI / springResponse

    // The spring takes its first step at the animation clock's first tick, a frame or two after the
    // move began, so the frame that starts an entrance would draw nothing yet: it draws the spring's
    // first step already (where one 16 ms step from rest takes it), and the spring carries on from
    // there as before. Leaving is drawn as the spring goes.
    readonly property real firstStep: angularFrequency * angularFrequency * springStep * springStep
    readonly property real drawnAmount: shown ? Math.max(amount, firstStep) : amount

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
    visible: drawnAmount > 0.001
    opacity: Math.min(2.2 * drawnAmount, 1)
    transform: Scale {
        origin.x: root.width / 2
        origin.y: 0
        yScale: Math.max(root.drawnAmount, 0)
    }

    Behavior on amount {
        SpringAnimation {
            spring: root.angularFrequency * root.angularFrequency * root.springStep
            damping: 2 * root.springDampingFraction * root.angularFrequency * root.springStep
            epsilon: 0.002
        }
    }
}

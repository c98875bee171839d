import QtQuick

// The sidebar's background. The desktop offers no behind-window blur to Qt
// Quick, so a slightly darker, slightly translucent tone of the window stands
// in for the material.
Rectangle {
    readonly property real shade: 0.96

    color: Qt.rgba(appearance.window.r * shade, appearance.window.g * shade, appearance.window.b * shade, 0.92)

    SystemPalette {
        id: appearance
    }
}

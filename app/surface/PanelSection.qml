import QtQuick
import Brevane

// One section of the expanded panel that another area builds: the view
// `name`.qml of the Brevane module, made with `properties` (every value set,
// none null) while `gate` is on, as wide as this item and as high as it makes
// itself. A section whose view is not built yet, or whose gate is off, is not
// made at all: `present` is false and it takes no space.
Item {
    id: root

    required property string name
    required property string folder
    property bool gate: true
    // The section's models by property name, handed over once when it is made.
    property var properties: ({})

    readonly property bool complete: Object.keys(properties).every(key => properties[key] !== null
        && properties[key] !== undefined)
    readonly property url source: gate && complete ? PanelSheet.sectionSource(folder, name) : ""
    readonly property Item section: loader.status === Loader.Ready ? loader.item : null
    readonly property bool present: section !== null

    visible: present
    implicitHeight: present ? loader.height : 0

    function reload() {
        if (root.source.toString() === "")
            loader.source = ""
        else
            loader.setSource(root.source, root.properties)
    }
    onSourceChanged: reload()
    Component.onCompleted: reload()

    Loader {
        id: loader
        objectName: root.name
        width: root.width
    }
}

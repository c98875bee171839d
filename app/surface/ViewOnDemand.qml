import QtQuick
import Brevane

// A view of this module made the first time make() is called, then kept, as
// large as the view and empty until then. The view is loaded by its file
// name, not named as a type: a type named in a document is loaded with that
// document, imports and all, so a view built on Qt Quick Controls (the card's
// buttons and reply field, the panel's tiles) would bring those libraries
// into a process that has not shown it yet.
Loader {
    id: root

    // The view's file name, "CardView.qml" say.
    required property string view
    // The made view's objectName.
    property string viewName: ""
    // The view's properties by name, each a function giving its value: the
    // view follows them from the moment it is made.
    property var followed: ({})

    readonly property bool made: status !== Loader.Null

    function make() {
        if (root.made)
            return
        const properties = {objectName: root.viewName}
        for (const name of Object.keys(root.followed))
            properties[name] = Qt.binding(root.followed[name])
        root.setSource(Qt.resolvedUrl(root.view), properties)
        // Laid out now, so that the first size read is the one it shows.
        PanelSheet.layOut(root.item)
    }
}

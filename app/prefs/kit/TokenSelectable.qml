import QtQuick

// Secret text that can be selected (and so copied) only while `selectable`:
// a masked token must not be copied by selection.
TextEdit {
    id: root

    property bool selectable: false

    readOnly: true
    selectByMouse: selectable
    selectByKeyboard: selectable
    textFormat: TextEdit.PlainText
    onSelectableChanged: {
        if (!selectable)
            deselect();
    }
}

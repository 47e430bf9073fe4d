import QtQuick
import Telvora

// The ring that shows which item the keyboard is on, laid around the item
// it is placed in: the accent colour, drawn only while that item holds the
// active focus, so a pointer user never sees it.
Rectangle {
    objectName: "focusRing"
    // The item whose focus it shows; by default the one it lies in.
    property Item target: parent
    property real gap: 4

    anchors.fill: parent
    anchors.margins: -gap
    color: "transparent"
    border.width: 2
    border.color: AppTheme.accent
    visible: target !== null && target.activeFocus
}

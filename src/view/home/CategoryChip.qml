import QtQuick
import Telvora

// One chip of the category strip (and, as HeaderFilterButton, of the title
// bar's types); accent-filled while its filter is shown. A press always
// reaches the home, selected or not.
Rectangle {
    id: chip
    property string label
    property bool selected: false
    property int fontWeight: Font.Bold
    signal pressed()

    implicitWidth: text.implicitWidth + 28
    implicitHeight: 36
    radius: 10
    color: selected ? Qt.alpha(AppTheme.accent, 0.24) : (tap.containsMouse ? AppTheme.frostLight : "transparent")
    border.width: 1
    border.color: selected ? AppTheme.accent : AppTheme.inputBorder

    AppText {
        id: text
        objectName: "label"
        anchors.centerIn: parent
        text: chip.label
        color: chip.selected ? AppTheme.textPrimary : AppTheme.textSecondary
        font.weight: chip.fontWeight
    }
    // Dragging the strip from a chip takes the press away from it.
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.pressed()
    }
}

import QtQuick
import Telvora

// A row of the quality panel: a check-circle in the accent colour when
// selected, an empty circle otherwise, and the label.
Item {
    id: tile
    property string label
    property bool selected: false
    signal activated()

    width: parent ? parent.width : 0
    height: 40

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: AppTheme.white
        opacity: tap.pressed ? 0.1 : tap.containsMouse ? 0.05 : 0
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: tile.selected ? "check_circle" : "radio_button_unchecked"
            size: 22
            color: tile.selected ? AppTheme.accent : AppTheme.textSecondary
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: tile.label
        }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        onClicked: tile.activated()
    }
}

import QtQuick
import QtQuick.Controls
import Telvora

// A player control: an icon button (icon 26 by default) with a round hover
// and press reaction and a tooltip. It never takes the keyboard focus, so
// the player's keys keep working after a click.
Item {
    id: control
    property string tooltip
    property string iconName
    property real iconSize: 26
    property color iconColor: AppTheme.textPrimary
    signal activated()

    implicitWidth: iconSize + 16
    implicitHeight: iconSize + 16

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.white
        opacity: tap.pressed ? 0.16 : tap.containsMouse ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    AppIcon {
        objectName: "icon"
        anchors.centerIn: parent
        name: control.iconName
        size: control.iconSize
        color: control.iconColor
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.activated()
    }

    ToolTip.visible: tap.containsMouse && tooltip.length > 0
    ToolTip.delay: 500
    ToolTip.text: control.tooltip
}

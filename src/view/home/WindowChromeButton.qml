import QtQuick
import QtQuick.Controls
import Telvora

// One of the home's window buttons: a 30 x 30 rounded box with a 16 px icon
// and a tooltip. The danger look (close) is accent-tinted; the others are a
// faint white.
Item {
    id: button
    property string tooltip
    property string iconName
    property bool danger: false
    signal pressed()

    implicitWidth: 34
    implicitHeight: 34

    Rectangle {
        id: box
        objectName: "box"
        anchors.centerIn: parent
        width: 30
        height: 30
        radius: 8
        color: button.danger ? Qt.alpha(AppTheme.accent, 0.12) : AppTheme.frost
        border.width: 1
        border.color: button.danger ? Qt.alpha(AppTheme.accent, 0.28) : AppTheme.hairline
        Behavior on color { ColorAnimation { duration: 140 } }

        // The press reaction, 18 px in radius around the box's centre.
        Rectangle {
            anchors.centerIn: parent
            width: 36
            height: 36
            radius: 18
            color: button.danger ? AppTheme.accent : AppTheme.white
            opacity: tap.pressed ? 0.16 : tap.containsMouse ? 0.06 : 0
            Behavior on opacity { NumberAnimation { duration: 140 } }
        }

        AppIcon {
            objectName: "icon"
            anchors.centerIn: parent
            name: button.iconName
            size: 16
            color: button.danger ? AppTheme.accent : AppTheme.textPrimary
        }
    }

    MouseArea {
        id: tap
        objectName: "tap"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.pressed()
    }

    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: button.tooltip
}

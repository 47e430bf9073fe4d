import QtQuick
import QtQuick.Controls
import Telvora

// A header button of the profile's overlays: a 42 px circle of white at 6 %
// with a 22 px icon; its text is the tooltip.
Item {
    id: button
    property string iconName
    property string tooltip
    signal pressed()

    implicitWidth: 42
    implicitHeight: 42

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.frost
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.white
        opacity: tap.pressed ? 0.10 : tap.containsMouse ? 0.06 : 0
    }
    AppIcon {
        objectName: "icon"
        anchors.centerIn: parent
        name: button.iconName
        size: 22
        color: AppTheme.textPrimary
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressed()
    }

    ToolTip.visible: tap.containsMouse && tooltip.length > 0
    ToolTip.delay: 500
    ToolTip.text: button.tooltip
}

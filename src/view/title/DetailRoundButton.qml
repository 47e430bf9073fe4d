import QtQuick
import QtQuick.Controls
import Telvora

// A filled round icon button of the title page: a 40 px circle of `fill`
// holding a 24 px icon, with a tooltip.
Item {
    id: button
    property string iconName
    property color iconColor: AppTheme.textPrimary
    property real iconSize: 24
    property color fill: Qt.alpha(AppTheme.pageBackground, 0.58)
    property string tooltip
    property bool enabled: true
    signal pressed()

    implicitWidth: 40
    implicitHeight: 40
    opacity: enabled ? 1 : 0.6

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: button.fill
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.white
        opacity: tap.pressed ? 0.12 : tap.containsMouse ? 0.08 : 0
    }
    AppIcon {
        objectName: "icon"
        anchors.centerIn: parent
        name: button.iconName
        size: button.iconSize
        color: button.iconColor
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressed()
    }

    ToolTip.visible: tap.containsMouse && tooltip.length > 0
    ToolTip.delay: 500
    ToolTip.text: button.tooltip
}

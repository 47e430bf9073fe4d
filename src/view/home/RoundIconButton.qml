import QtQuick
import QtQuick.Controls
import Telvora

// A small round button on a poster: a black circle at 52 % with a 20 px icon.
Item {
    id: button
    property string iconName
    property color iconColor: AppTheme.textPrimary
    property string tooltip
    signal pressed()

    implicitWidth: 34
    implicitHeight: 34

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.alpha(AppTheme.black, tap.pressed ? 0.7 : 0.52)
    }
    AppIcon {
        objectName: "icon"
        anchors.centerIn: parent
        name: button.iconName
        size: 20
        color: button.iconColor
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

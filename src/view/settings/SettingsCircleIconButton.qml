import QtQuick
import QtQuick.Controls
import Telvora

// A square icon button with rounded corners: 44 px, radius 14 and a 21 px
// icon unless sized otherwise, white at 6 % (stronger under the pointer);
// its label is the tool tip. Disabled, it dims and ignores taps.
Item {
    id: button
    property string iconName
    property string label
    property real size: 44
    property real radius: 14
    property real iconSize: 21
    property color iconColor: AppTheme.textPrimary
    signal clicked()

    implicitWidth: size
    implicitHeight: size
    opacity: enabled ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: AppTheme.frost
    }
    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: AppTheme.white
        opacity: tap.pressed ? 0.10 : tap.containsMouse ? 0.06 : 0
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
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    ToolTip.visible: tap.containsMouse && label.length > 0
    ToolTip.delay: 500
    ToolTip.text: button.label
}

import QtQuick
import QtQuick.Controls
import Telvora

// One fact of the person's hero (birth year, place, popularity, the queued
// state): icon and text in a rounded box, the tooltip when there is a text.
Item {
    id: pill
    property string iconName
    property string text
    property string tooltip

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.alpha(AppTheme.tile, 0.72)
        border.width: 1
        border.color: AppTheme.hairline
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: pill.iconName
            size: 16
            color: AppTheme.textSecondary
        }
        AppText {
            objectName: "pillText"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            font.weight: Font.ExtraBold
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && pill.text.length > 0
    ToolTip.delay: 500
    ToolTip.text: pill.tooltip
}

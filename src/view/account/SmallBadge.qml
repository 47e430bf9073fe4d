import QtQuick
import Telvora

// A short fact on a poster: a black pill at 54 % with an icon and a bold
// text, both in `color`.
Item {
    id: badge
    property string iconName
    property string text
    property color color: AppTheme.textPrimary

    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: AppTheme.shade
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3
        AppIcon {
            objectName: "badgeIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: badge.iconName
            size: 14
            color: badge.color
        }
        AppText {
            objectName: "badgeText"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.text
            color: badge.color
            font.pixelSize: 12
            font.weight: Font.Black
        }
    }
}

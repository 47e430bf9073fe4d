import QtQuick
import Telvora

// A small fact on a poster (an episode's rating): a dark pill with a 14 px
// icon in `color` and a short bold text.
Item {
    id: badge
    property string iconName: "star"
    property string text
    property color color: AppTheme.mediaBadgeStar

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
            font.pixelSize: 12
            font.weight: Font.Black
        }
    }
}

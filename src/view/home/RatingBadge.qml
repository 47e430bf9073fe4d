import QtQuick
import Telvora

// A title's TMDb rating on a dark pill: a gold star and the rating with one
// decimal.
Rectangle {
    id: badge
    property real rating: 0

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 24
    radius: height / 2
    color: Qt.alpha(AppTheme.black, 0.52)
    border.width: 1
    border.color: AppTheme.hairline

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "star"
            size: 15
            color: AppTheme.ratingStar
        }
        AppText {
            objectName: "ratingText"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.rating.toFixed(1)
            font.pixelSize: 12
            font.weight: Font.Black
        }
    }
}

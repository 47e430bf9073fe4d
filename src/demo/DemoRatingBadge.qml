import QtQuick
import Telvora

// A poster's rating: a star and the rating with one decimal on a dark pill.
Rectangle {
    id: root
    property string ratingText

    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 8
    width: implicitWidth
    height: implicitHeight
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
            anchors.verticalCenter: parent.verticalCenter
            text: root.ratingText
            font.pixelSize: 12
            font.weight: Font.Black
        }
    }
}

import QtQuick
import Telvora

// A fact on a history tile: a fully rounded box of white at 8 % with a 15 px
// icon in `iconColor` and a short text at 12 px in the heaviest weight.
Rectangle {
    id: pill
    property string iconName
    property string text
    property color iconColor: AppTheme.textPrimary

    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: AppTheme.frostMedium

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        AppIcon {
            objectName: "pillIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: pill.iconName
            size: 15
            color: pill.iconColor
        }
        AppText {
            objectName: "pillText"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            font.pixelSize: 12
            font.weight: Font.Black
        }
    }
}

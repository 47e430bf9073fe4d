import QtQuick
import Telvora

// A shelf's heading: its icon on a 42 x 42 rounded tile, its title and, 3 px
// below, its subtitle.
Row {
    id: header
    property string title
    property string subtitle
    property string iconName

    spacing: 14

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 42
        height: 42
        radius: 12
        color: AppTheme.tile
        AppIcon {
            objectName: "popularSectionIcon"
            anchors.centerIn: parent
            name: header.iconName
            size: 22
            color: AppTheme.accent
        }
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: header.width - 42 - header.spacing
        spacing: 3
        AppText {
            objectName: "popularSectionTitle"
            width: parent.width
            text: header.title
            font.pixelSize: 25
            font.weight: Font.Black
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            text: header.subtitle
            color: AppTheme.textSecondary
            elide: Text.ElideRight
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Telvora

// The heading of a profile's overlay: a 56 x 56 tile tinted with the accent
// holding the page's icon (or `tileContent` when given, a logo for example),
// 16 px, then the title over its line in the secondary colour.
RowLayout {
    id: heading
    property string iconName
    property string title
    property string subtitle
    property real tileRadius: 16
    property alias tileContent: tileSlot.data

    spacing: 16

    Rectangle {
        id: tile
        Layout.preferredWidth: 56
        Layout.preferredHeight: 56
        radius: heading.tileRadius
        color: AppTheme.accentTint

        Item {
            id: tileSlot
            anchors.fill: parent
        }
        AppIcon {
            anchors.centerIn: parent
            visible: tileSlot.children.length === 0
            name: heading.iconName
            size: 30
            color: AppTheme.accent
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        AppText {
            objectName: "overlayTitle"
            Layout.fillWidth: true
            text: heading.title
            font.pixelSize: 30
            font.weight: Font.Black
            elide: Text.ElideRight
        }
        AppText {
            objectName: "overlaySubtitle"
            Layout.fillWidth: true
            text: heading.subtitle
            color: AppTheme.textSecondary
            elide: Text.ElideRight
        }
    }
}

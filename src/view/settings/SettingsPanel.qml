import QtQuick
import QtQuick.Layouts
import Telvora

// The frame of a settings tab: a rounded box (radius 14, 18 px padding) with
// the tab's icon in the accent colour and its title at 18 px in the
// heaviest weight, 14 px, then the tab's content (this item's children, laid
// out as a column). The box is as high as its content at least; the content
// area scrolls it when it is higher than the room there.
Rectangle {
    id: panel
    property string iconName
    property string title
    default property alias content: body.data
    property alias contentSpacing: body.spacing

    readonly property real _padding: 18

    implicitHeight: body.y + body.implicitHeight + _padding
    radius: 14
    color: AppTheme.frostFaint
    border.width: 1
    border.color: AppTheme.frost

    Row {
        id: heading
        x: panel._padding
        y: panel._padding
        spacing: 10

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: panel.iconName
            size: 22
            color: AppTheme.accent
        }
        AppText {
            objectName: "settingsPanelTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: panel.title
            font.pixelSize: 18
            font.weight: Font.Black
        }
    }

    // The 14 px gap holds a first field's floating label.
    ColumnLayout {
        id: body
        x: panel._padding
        y: heading.y + heading.height + 14
        width: panel.width - 2 * panel._padding
        spacing: 14
    }
}

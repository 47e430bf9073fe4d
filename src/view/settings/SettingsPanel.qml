import QtQuick
import QtQuick.Layouts
import Telvora

// The frame of a settings tab: a rounded box (radius 14, 18 px padding) with
// the tab's icon in the accent colour and its title at 18 px in the
// heaviest weight, 14 px, then the tab's content (this item's children, laid
// out as a column), which scrolls when it is higher than the box. The
// scrolled band starts `_labelRoom` higher than the content, so that a first
// field's floating label is not cut.
Rectangle {
    id: panel
    property string iconName
    property string title
    default property alias content: body.data
    property alias contentSpacing: body.spacing

    readonly property real _padding: 18
    readonly property real _labelRoom: 10

    radius: 14
    color: Qt.alpha(AppTheme.white, 0.03)
    border.width: 1
    border.color: Qt.alpha(AppTheme.white, 0.06)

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

    Flickable {
        id: scroller
        objectName: "settingsPanelScroller"
        x: panel._padding
        y: heading.y + heading.height + 14 - panel._labelRoom
        width: panel.width - 2 * panel._padding
        height: Math.max(0, panel.height - y - panel._padding)
        contentHeight: body.implicitHeight + panel._labelRoom
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true

        ColumnLayout {
            id: body
            y: panel._labelRoom
            width: scroller.width
            spacing: 14
        }
    }
}

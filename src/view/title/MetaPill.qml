import QtQuick
import QtQuick.Controls
import Telvora

// One fact of the hero (year, runtime, rating...): icon and value in a
// rounded pill; the label is its tooltip.
Item {
    id: pill
    property string value
    property string label
    property string iconName
    property bool highlight: false

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.alpha(AppTheme.tile, 0.82)
        border.width: 1
        border.color: AppTheme.hairline
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: pill.iconName
            size: 16
            color: pill.highlight ? AppTheme.noticeWarning : AppTheme.textSecondary
        }
        AppText {
            objectName: "pillValue"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.value
            font.weight: Font.ExtraBold
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 500
    ToolTip.text: pill.label
}

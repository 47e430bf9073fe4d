import QtQuick
import Telvora

// The summary card at the top of the popular list: the flame on a 54 x 54
// tile, "Populares que ja estao na sua biblioteca" and, under it, the total
// of the shelves' titles. Of a fixed height (its lines are cut, never
// wrapped): the list's header must not change its height under a list that
// has not been scrolled, or the list's offset would move without the user.
Rectangle {
    id: intro
    property string summary

    readonly property real _padding: 22

    height: 54 + 2 * _padding
    radius: 22
    color: Qt.alpha(AppTheme.panel, 0.72)
    border.width: 1
    border.color: AppTheme.frost

    Rectangle {
        id: tile
        x: intro._padding
        anchors.verticalCenter: parent.verticalCenter
        width: 54
        height: 54
        radius: 16
        color: AppTheme.accentTint
        AppIcon {
            anchors.centerIn: parent
            name: "local_fire_department"
            size: 30
            color: AppTheme.accent
        }
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: 18
        anchors.right: parent.right
        anchors.rightMargin: intro._padding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        AppText {
            width: parent.width
            text: "Populares que ja estao na sua biblioteca"
            font.pixelSize: 24
            font.weight: Font.Black
            elide: Text.ElideRight
        }
        AppText {
            objectName: "popularIntroSummary"
            width: parent.width
            text: intro.summary
            color: AppTheme.textSecondary
            elide: Text.ElideRight
        }
    }
}

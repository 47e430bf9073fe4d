import QtQuick
import QtQuick.Layouts
import Telvora

// A card of the Trakt overlay: on a faint rounded box, a round badge (48 px)
// with an icon in `badgeColor` on a tint of it, the title over its text in
// the secondary colour, and at the end what the card offers (`action`, this
// item's children), centred beside the texts.
Rectangle {
    id: card
    property string iconName
    property color badgeColor: AppTheme.accent
    property string title
    property string text
    default property alias action: actionSlot.data

    readonly property real _padding: 18

    implicitHeight: row.implicitHeight + 2 * _padding
    radius: 16
    color: AppTheme.frostFaint
    border.width: 1
    border.color: AppTheme.frost

    RowLayout {
        id: row
        x: card._padding
        y: card._padding
        width: card.width - 2 * card._padding
        spacing: 16

        Rectangle {
            objectName: "traktCardBadge"
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            Layout.alignment: Qt.AlignVCenter
            radius: 24
            color: Qt.alpha(card.badgeColor, 0.14)

            AppIcon {
                objectName: "traktCardIcon"
                anchors.centerIn: parent
                name: card.iconName
                size: 24
                color: card.badgeColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 4

            AppText {
                objectName: "traktCardTitle"
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: 16
                font.weight: Font.Black
                elide: Text.ElideRight
            }
            AppText {
                objectName: "traktCardText"
                Layout.fillWidth: true
                text: card.text
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: actionSlot
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: childrenRect.width
            Layout.preferredHeight: childrenRect.height
            visible: children.length > 0
        }
    }
}

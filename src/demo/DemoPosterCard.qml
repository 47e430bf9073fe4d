import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// One poster of the backdrop's strip: the poster with its rating, then the
// title and the kicker, on a rounded card of the given width.
Item {
    id: root
    property var item
    property real cardWidth: 138

    width: cardWidth

    AppShadow {
        anchors.fill: parent
        radius: 8
        blur: 24
        offsetY: 14
        color: Qt.alpha(AppTheme.black, 0.28)
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: 8
        visible: false
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 8
        color: AppTheme.posterCard
        layer.enabled: true
        layer.effect: OpacityMask { maskSource: mask }

        DemoNetworkImage {
            id: poster
            objectName: "poster"
            x: 0
            y: 0
            width: parent.width
            height: parent.height - caption.height
            source: root.item ? root.item.posterUrl : ""
            fallbackIcon: "movie"
        }

        DemoRatingBadge {
            x: 8
            y: 8
            ratingText: root.item ? root.item.ratingText : ""
        }

        Column {
            id: caption
            anchors.bottom: parent.bottom
            width: parent.width
            topPadding: 9
            bottomPadding: 11
            leftPadding: 10
            rightPadding: 10
            spacing: 5

            AppText {
                objectName: "title"
                width: parent.width - 20
                text: root.item ? root.item.title : ""
                font.pixelSize: 13
                font.weight: Font.ExtraBold
                lineHeightMode: Text.FixedHeight
                lineHeight: 13 * 1.16
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            AppText {
                objectName: "kicker"
                width: parent.width - 20
                text: root.item ? root.item.kicker : ""
                color: AppTheme.textMuted
                font.pixelSize: 12
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: AppTheme.frost
    }
}

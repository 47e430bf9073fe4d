import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Telvora

// One favorite as a 178 px card as high as its row: the poster with the
// rating, the remove button (while the pointer is over the card) and the
// watched mark, then the title and its kind. A click outside the remove
// button opens the title (`openRequested`); the button asks for the removal
// (`removeRequested`) unless one is on its way (`busy`). The card grows a
// little under the pointer.
Item {
    id: card
    required property var item // CatalogItemModel
    property bool busy: false
    signal openRequested()
    signal removeRequested()

    readonly property bool hovered: hover.hovered
    readonly property real _radius: 12

    width: 178
    scale: hovered ? 1.035 : 1
    z: hovered ? 1 : 0
    Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

    HoverHandler {
        id: hover
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: card._radius
        color: Qt.alpha(AppTheme.panel, 0.78)
    }

    MouseArea {
        objectName: "favoriteCardFace"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.openRequested()
    }

    Item {
        id: imageArea
        objectName: "favoriteImageArea"
        width: parent.width
        height: Math.max(0, parent.height - texts.height)

        // The card's rounded top corners; the bottom edge meets the texts.
        Item {
            id: imageMask
            anchors.fill: parent
            visible: false
            Rectangle {
                anchors.fill: parent
                radius: card._radius
            }
            Rectangle {
                y: card._radius
                width: parent.width
                height: Math.max(0, parent.height - card._radius)
            }
        }
        CachedPosterImage {
            objectName: "favoritePoster"
            anchors.fill: parent
            url: card.item.posterUrl
            cacheBucket: "posters"
            placeholderIcon: card.item.contentType === "live" ? "live_tv" : "movie"
            decodeWidth: width
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: imageMask }
        }

        SmallBadge {
            objectName: "favoriteRating"
            x: 8
            y: 8
            readonly property string rating: AccountOverlayRules.ratingText(card.item.tmdbRating)
            visible: rating.length > 0
            iconName: "star"
            text: rating
            color: AppTheme.mediaBadgeStar
        }

        Item {
            id: removeButton
            objectName: "favoriteRemoveButton"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            width: 34
            height: 34
            visible: card.hovered
            // Disabled while busy, yet still over the face: a press on it
            // never opens the title.
            readonly property bool disabled: card.busy
            opacity: disabled ? 0.6 : 1

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.alpha(AppTheme.black, removeTap.pressed ? 0.62 : 0.48)
            }
            AppIcon {
                anchors.centerIn: parent
                name: "star"
                size: 19
                color: AppTheme.mediaBadgeStar
            }
            MouseArea {
                id: removeTap
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: removeButton.disabled ? Qt.ArrowCursor : Qt.PointingHandCursor
                onClicked: {
                    if (!removeButton.disabled)
                        card.removeRequested();
                }
            }

            ToolTip.visible: removeTap.containsMouse
            ToolTip.delay: 500
            ToolTip.text: "Remover dos favoritos"
        }

        FavoriteWatchedBadge {
            objectName: "favoriteWatchedBadge"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            visible: AccountOverlayRules.showsWatchedBadge(card.item)
        }
    }

    Column {
        id: texts
        anchors.bottom: parent.bottom
        width: parent.width
        topPadding: 9
        bottomPadding: 10
        leftPadding: 10
        rightPadding: 10
        spacing: 4

        AppText {
            objectName: "favoriteTitle"
            width: parent.width - 20
            text: card.item.title
            font.weight: Font.Black
            lineHeight: 1.12
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
        AppText {
            objectName: "favoriteKind"
            width: parent.width - 20
            text: AccountOverlayRules.kindLine(card.item)
            color: AppTheme.textSecondary
            font.pixelSize: 12
            font.weight: Font.Bold
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: card._radius
        color: "transparent"
        border.width: 1
        border.color: Qt.alpha(AppTheme.white, card.hovered ? 0.18 : 0.08)
    }
}

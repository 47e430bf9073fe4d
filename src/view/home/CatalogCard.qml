import QtQuick
import Telvora

// One catalog title as a card: its poster with the rating, favorite and
// watched marks and the progress bar, then its title and category. The whole
// face opens the title (openRequested); the star and the watched mark toggle
// against the backend through the card's CatalogCardController. The card
// grows a little under the pointer.
//
// The grid's cards toggle the watched state; the continue-watching row's only
// show it. A card with a play action (the row's) shows the play button.
Item {
    id: card
    required property var item // CatalogItemModel
    property var session
    property HomeController home: null
    property bool watchedToggleAllowed: false
    // Decode the poster at this width (the tile's).
    property real posterDecodeWidth: width
    signal openRequested()

    readonly property alias controller: marks
    readonly property bool hovered: hover.hovered
    readonly property bool isLive: item && item.contentType === "live"
    readonly property bool isSeries: item && item.contentType === "series"
    property bool _playHovered: false
    // The card's rounded outline, drawn by the ring at the end.
    readonly property real _cornerRadius: 14

    scale: hovered ? 1.04 : 1
    z: hovered ? 1 : 0
    Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

    CatalogCardController {
        id: marks
        objectName: "cardController"
        item: card.item
        session: card.session
        home: card.home
        watchedToggleAllowed: card.watchedToggleAllowed
    }

    HoverHandler {
        id: hover
    }

    // Square: the ring below rounds its corners. A face without a radius is
    // opaque, so the renderer draws the faces of the grid without blending
    // and keeps them out of the way of the cards' texts, which then go in a
    // few draw calls for the whole grid instead of some per card.
    Rectangle {
        id: face
        anchors.fill: parent
        color: AppTheme.panel

        MouseArea {
            objectName: "cardFace"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.openRequested()
        }

        Item {
            id: posterArea
            objectName: "posterArea"
            width: parent.width
            height: Math.max(0, parent.height - texts.height)

            CachedPosterImage {
                objectName: "poster"
                anchors.fill: parent
                url: card.item ? card.item.posterUrl : ""
                cacheBucket: "posters"
                placeholderIcon: "movie"
                decodeWidth: card.posterDecodeWidth
            }

            // Built only for a card with a play action: the grid's cards have
            // none, and its shadow and spinner would cost each of them.
            Loader {
                anchors.fill: parent
                active: marks.hasPlayAction
                sourceComponent: CatalogCardPlayOverlay {
                    objectName: "playOverlay"
                    visible: marks.hasPlayAction && opacity > 0
                    shown: marks.hasPlayAction && (card.hovered || marks.playing)
                    hovered: card._playHovered
                    busy: marks.playing
                    onHoverToggled: (on) => card._playHovered = on
                    onPressed: marks.handlePlayTap()
                }
            }

            RatingBadge {
                objectName: "ratingBadge"
                x: 8
                y: 8
                visible: card.item && card.item.tmdbRating !== undefined && card.item.tmdbRating !== null
                rating: visible ? card.item.tmdbRating : 0
            }

            RoundIconButton {
                objectName: "favoriteButton"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                visible: card.hovered
                iconName: marks.favorite ? "star" : "star_border"
                iconColor: marks.favorite ? AppTheme.ratingStar : AppTheme.textPrimary
                tooltip: marks.favorite ? "Remover dos favoritos" : "Marcar como favorito"
                onPressed: marks.toggleFavorite()
            }

            WatchedBadge {
                objectName: "watchedBadge"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                visible: !card.isLive && (marks.watched || card.hovered)
                watched: marks.watched
                tooltip: marks.watched ? (card.isSeries ? "Marcar serie como nao assistida" : "Marcar como nao assistido")
                                       : (card.isSeries ? "Marcar serie como assistida" : "Marcar como assistido")
                onPressed: marks.toggleWatched()
            }

            Rectangle {
                objectName: "progressBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 4
                readonly property real fraction: card.item && card.item.progressPercent > 0
                    ? Math.max(0, Math.min(1, card.item.progressPercent / 100)) : 0
                visible: !card.isLive && !marks.watched && fraction > 0
                color: Qt.alpha(AppTheme.black, 0.34)
                Rectangle {
                    width: parent.width * parent.fraction
                    height: parent.height
                    color: AppTheme.accent
                }
            }
        }

        Column {
            id: texts
            anchors.bottom: parent.bottom
            width: parent.width
            topPadding: 10
            leftPadding: 10
            rightPadding: 10
            bottomPadding: 12
            spacing: 4

            AppText {
                objectName: "cardTitle"
                width: parent.width - 20
                text: card.item ? card.item.title : ""
                font.weight: Font.Bold
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            AppText {
                objectName: "cardCategory"
                width: parent.width - 20
                text: !card.item ? "" : card.item.categoryName.length > 0 ? card.item.categoryName : card.item.contentType
                color: AppTheme.textSecondary
                font.pixelSize: 12
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    // Rounds the card's corners: a ring in the page's colour whose inner edge
    // is the card's rounded outline. Cheaper than clipping every card through
    // a mask, and the grid and the rows stand on the page's colour.
    Rectangle {
        anchors.fill: face
        anchors.margins: -8
        radius: card._cornerRadius + 8
        color: "transparent"
        border.width: 8
        border.color: AppTheme.pageBackground
    }
}

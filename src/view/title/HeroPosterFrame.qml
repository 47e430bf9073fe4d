import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Telvora

// The hero's poster, 390 x 585 with 22 px corners: the picture (a channel's
// logo on a glow), the progress bar, the favorite star, the play circle and
// the watched toggle. Only the pointer's hover is kept here; what runs is the
// controller's.
Item {
    id: frame
    required property CatalogDetailScreenController controller

    readonly property bool _live: controller.panel === CatalogDetailScreenController.LivePanel
    readonly property bool _hovered: hover.hovered
    property bool _circleHovered: false

    width: 390
    height: 585

    HoverHandler { id: hover }

    Item {
        id: face
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: face.width
                height: face.height
                radius: 22
            }
        }

        Rectangle {
            anchors.fill: parent
            color: frame._live ? Qt.alpha(AppTheme.panel, 0.58) : AppTheme.tile
        }
        Loader {
            anchors.fill: parent
            active: frame._live
            sourceComponent: LivePosterBackdrop {}
        }
        CachedPosterImage {
            objectName: "heroPoster"
            anchors.fill: parent
            anchors.margins: frame._live ? 38 : 0
            url: frame.controller.posterUrl
            cacheBucket: "posters"
            fit: frame._live ? "contain" : "cover"
            placeholderIcon: frame._live ? "live_tv" : "movie"
            decodeWidth: 390
        }
        Rectangle {
            objectName: "posterProgress"
            visible: frame.controller.posterProgress > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 5
            color: Qt.alpha(AppTheme.white, 0.18)
            Rectangle {
                width: parent.width * Math.max(0, Math.min(100, frame.controller.posterProgress)) / 100
                height: parent.height
                color: AppTheme.accent
            }
        }
    }
    Rectangle {
        visible: frame._live
        anchors.fill: parent
        radius: 22
        color: "transparent"
        border.width: 1
        border.color: AppTheme.hairline
    }

    DetailRoundButton {
        objectName: "posterFavoriteButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 14
        fill: Qt.alpha(AppTheme.black, 0.56)
        iconName: frame.controller.favorite ? "star" : "star_border"
        iconSize: 22
        iconColor: frame.controller.favorite ? AppTheme.noticeWarning : AppTheme.textSecondary
        tooltip: frame.controller.favorite ? "Remover dos favoritos" : "Marcar como favorito"
        enabled: !frame.controller.favoriteBusy
        opacity: (frame.controller.favorite || frame._hovered) ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 140 } }
        onPressed: frame.controller.toggleFavorite()
    }

    DetailPosterPlayOverlay {
        objectName: "posterPlayOverlay"
        anchors.fill: parent
        visible: frame.controller.hasPosterPlay
        shown: frame._hovered || frame.controller.posterPlayBusy
        over: frame._circleHovered
        busy: frame.controller.posterPlayBusy
        onHoverReported: (over) => frame._circleHovered = over
        onPlay: frame.controller.playFromPoster()
    }

    WatchedToggleButton {
        objectName: "posterWatchedToggle"
        visible: frame.controller.hasWatchedAction && opacity > 0
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        watched: frame.controller.watched
        busy: frame.controller.watchedBusy
        watchedTooltip: frame.controller.watchedTooltip
        unwatchedTooltip: frame.controller.unwatchedTooltip
        opacity: (frame.controller.watched || frame._hovered) ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 140 } }
        onPressed: frame.controller.toggleWatched()
    }
}

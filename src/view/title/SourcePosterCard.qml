import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// One episode on the title page: its thumbnail with the progress bar, the
// rating, the watched toggle (shown while it is watched or the pointer is
// over the card) and the chosen-episode outline, then its label and a second
// line. The whole card is one tap (`tapped`); the toggle asks for the other
// watched state (`watchedToggled`). Draws what it is given; the page decides,
// down to whether there is a bar (`progress` 0..1, or below 0 for none) and
// a rating (`rating`, "" for none).
Item {
    id: card
    property int sourceId: 0
    property string label
    property string subtitle
    property string imageUrl
    property real progress: -1
    property bool selected: false
    property string rating
    property bool watched: false
    property bool busy: false
    signal tapped()
    signal watchedToggled()

    readonly property bool hovered: hover.hovered
    readonly property real _radius: 16

    width: 210

    HoverHandler {
        id: hover
    }

    MouseArea {
        id: tap
        objectName: "episodeCardTap"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }

    Item {
        id: imageArea
        objectName: "episodeImageArea"
        width: parent.width
        height: Math.max(0, parent.height - texts.height)

        Rectangle {
            id: imageMask
            anchors.fill: parent
            radius: card._radius
            visible: false
        }
        CachedPosterImage {
            objectName: "episodeImage"
            anchors.fill: parent
            url: card.imageUrl
            cacheBucket: "thumbnails"
            placeholderIcon: "play_circle"
            decodeWidth: width
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: imageMask }
        }

        Rectangle {
            objectName: "episodeProgress"
            x: 6
            width: parent.width - 12
            height: 3
            y: parent.height - 7 - height
            visible: card.progress >= 0
            color: Qt.alpha(AppTheme.white, 0.16)
            Rectangle {
                objectName: "episodeProgressValue"
                width: parent.width * Math.max(0, Math.min(1, card.progress))
                height: parent.height
                color: AppTheme.accent
            }
        }

        SelectedPosterBorder {
            objectName: "selectedBorder"
            anchors.fill: parent
            visible: card.selected
            radius: card._radius
        }

        TinyMediaBadge {
            objectName: "ratingBadge"
            x: 8
            y: 8
            visible: card.rating.length > 0
            iconName: "star"
            text: card.rating
            color: AppTheme.mediaBadgeStar
        }

        WatchedToggleButton {
            objectName: "watchedToggle"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            opacity: card.watched || card.hovered ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 140 } }
            watched: card.watched
            busy: card.busy
            watchedTooltip: "Marcar como nao assistido"
            unwatchedTooltip: "Marcar como assistido"
            onPressed: card.watchedToggled()
        }
    }

    Column {
        id: texts
        anchors.bottom: parent.bottom
        width: parent.width
        topPadding: 10

        AppText {
            objectName: "episodeLabel"
            width: parent.width
            text: card.label
            font.weight: Font.ExtraBold
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        AppText {
            objectName: "episodeSubtitle"
            width: parent.width
            text: card.subtitle
            color: AppTheme.textSecondary
            font.pixelSize: 12
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    // The press's ink over the whole card.
    Rectangle {
        anchors.fill: parent
        radius: card._radius
        color: AppTheme.white
        opacity: tap.pressed ? 0.08 : 0
        visible: opacity > 0
    }
}

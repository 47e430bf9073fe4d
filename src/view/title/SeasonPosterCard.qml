import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// One season on the title page: its poster with the watched toggle (shown
// while the season is watched or the pointer is over the card) and the
// chosen-season outline, then its name and how many episodes it has. The
// whole card is one tap (`tapped`); the toggle asks for the other watched
// state (`watchedToggled`). Draws what it is given; the page decides.
Item {
    id: card
    property int seasonNumber: 0
    property string name
    property string posterUrl
    property int episodeCount: 0
    property bool selected: false
    property bool watched: false
    property bool busy: false
    signal tapped()
    signal watchedToggled()

    readonly property bool hovered: hover.hovered
    readonly property real _radius: 14

    width: 180

    HoverHandler {
        id: hover
    }

    MouseArea {
        id: tap
        objectName: "seasonCardTap"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }

    Item {
        id: imageArea
        objectName: "seasonPosterArea"
        width: parent.width
        height: Math.max(0, parent.height - texts.height)

        Rectangle {
            id: imageMask
            anchors.fill: parent
            radius: card._radius
            visible: false
        }
        CachedPosterImage {
            objectName: "seasonPoster"
            anchors.fill: parent
            url: card.posterUrl
            cacheBucket: "season_posters"
            placeholderIcon: "video_collection"
            decodeWidth: width
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: imageMask }
        }

        SelectedPosterBorder {
            objectName: "selectedBorder"
            anchors.fill: parent
            visible: card.selected
            radius: card._radius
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
            watchedTooltip: "Marcar temporada como nao assistida"
            unwatchedTooltip: "Marcar temporada como assistida"
            onPressed: card.watchedToggled()
        }
    }

    Column {
        id: texts
        anchors.bottom: parent.bottom
        width: parent.width
        topPadding: 10

        AppText {
            objectName: "seasonName"
            width: parent.width
            text: card.name
            font.weight: Font.Black
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        AppText {
            objectName: "seasonEpisodeCount"
            width: parent.width
            text: card.episodeCount + " episodios"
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

import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// One similar title: the poster, the title (two lines at most) and, when
// there is one, the year and category line. A tap opens it (`tapped`).
Item {
    id: card
    property string title
    property string line
    property string posterUrl
    signal tapped()

    readonly property real _radius: 14

    width: 182

    Item {
        width: parent.width
        height: Math.max(0, parent.height - texts.height)

        Rectangle {
            id: posterMask
            anchors.fill: parent
            radius: card._radius
            visible: false
        }
        CachedPosterImage {
            objectName: "similarPoster"
            anchors.fill: parent
            url: card.posterUrl
            cacheBucket: "posters"
            placeholderIcon: "movie"
            decodeWidth: width
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: posterMask }
        }
    }

    Column {
        id: texts
        anchors.bottom: parent.bottom
        width: parent.width
        topPadding: 10

        AppText {
            objectName: "similarTitle"
            width: parent.width
            text: card.title
            font.weight: Font.ExtraBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        AppText {
            objectName: "similarLine"
            width: parent.width
            visible: text.length > 0
            text: card.line
            color: AppTheme.textSecondary
            font.pixelSize: 12
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    MouseArea {
        id: tap
        objectName: "similarCardTap"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }
    Rectangle {
        anchors.fill: parent
        radius: card._radius
        color: AppTheme.white
        opacity: tap.pressed ? 0.08 : 0
        visible: opacity > 0
    }
}

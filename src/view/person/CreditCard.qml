import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// One credit of the person page: the poster with its rating badge, the title
// (two lines at most), the role and, when there is one, the extra line. Only
// a `tappable` card reacts to a click (`tapped`).
Item {
    id: card
    property string imageUrl
    property string title
    property string roleText
    property string extra
    property string rating // "" for none
    property bool tappable: false
    signal tapped()

    readonly property real _radius: 16

    width: 168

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
            objectName: "creditPoster"
            anchors.fill: parent
            url: card.imageUrl
            cacheBucket: "posters"
            placeholderIcon: "movie"
            decodeWidth: width
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: posterMask }
        }
        // The rating on a dark pill at the poster's top left.
        Rectangle {
            objectName: "creditRating"
            x: 8
            y: 8
            visible: card.rating.length > 0
            width: ratingRow.implicitWidth + 14
            height: ratingRow.implicitHeight + 8
            radius: height / 2
            color: Qt.alpha(AppTheme.pageBackground, 0.68)
            Row {
                id: ratingRow
                anchors.centerIn: parent
                spacing: 3
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "star"
                    size: 13
                    color: AppTheme.noticeWarning
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.rating
                    font.pixelSize: 11
                    font.weight: Font.Black
                }
            }
        }
    }

    Column {
        id: texts
        anchors.bottom: parent.bottom
        width: parent.width
        topPadding: 10

        AppText {
            objectName: "creditTitle"
            width: parent.width
            text: card.title
            font.weight: Font.Black
            lineHeight: 1.15
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item { width: 1; height: 3 }
        AppText {
            objectName: "creditRole"
            width: parent.width
            text: card.roleText
            color: AppTheme.textSecondary
            font.pixelSize: 12
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        AppText {
            objectName: "creditExtra"
            width: parent.width
            visible: text.length > 0
            text: card.extra
            color: AppTheme.textSecondary
            font.pixelSize: 12
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    MouseArea {
        id: tap
        objectName: "creditCardTap"
        anchors.fill: parent
        enabled: card.tappable
        cursorShape: card.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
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

import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// One person of the cast row: the photo, the name and the role line. Only a
// person with a TMDB id reacts to a tap (`tappable`), which opens the person
// page (`tapped`).
Item {
    id: card
    property string name
    property string roleText
    property string imageUrl
    property bool tappable: false
    signal tapped()

    readonly property real _radius: 16

    width: 150

    Item {
        id: photoArea
        width: parent.width
        height: Math.max(0, parent.height - texts.height)

        Rectangle {
            id: photoMask
            anchors.fill: parent
            radius: card._radius
            visible: false
        }
        CachedPosterImage {
            objectName: "personPhoto"
            anchors.fill: parent
            url: card.imageUrl
            cacheBucket: "profiles"
            placeholderIcon: "person"
            decodeWidth: width
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: photoMask }
        }
    }

    Column {
        id: texts
        anchors.bottom: parent.bottom
        width: parent.width
        topPadding: 10

        AppText {
            objectName: "personName"
            width: parent.width
            text: card.name
            font.weight: Font.ExtraBold
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        AppText {
            objectName: "personRole"
            width: parent.width
            text: card.roleText
            color: AppTheme.textSecondary
            font.pixelSize: 12
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    MouseArea {
        id: tap
        objectName: "personCardTap"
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

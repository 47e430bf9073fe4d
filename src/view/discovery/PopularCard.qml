import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import Telvora

// One popular title as a card of its size (large, medium or small): its
// image from the network without the image cache (the poster on a medium
// card, else the backdrop), a shading gradient, the rank, its title and meta
// line (and on a large card its overview), and the play button while the
// pointer is over the card or its play runs. A tap outside the button opens the title page;
// the button plays the title (PopularCardController decides).
Item {
    id: card
    objectName: "popularCard"
    required property var item // PopularItemModel
    required property int size // PopularCardSize
    property PopularScreenController screen: null

    readonly property alias controller: actions
    readonly property bool _large: size === PopularCardSize.Large
    readonly property bool _small: size === PopularCardSize.Small
    readonly property bool hovered: hover.hovered
    readonly property bool busy: actions.busy
    property bool playHovered: false
    readonly property real _radius: 18
    // Decoded at the card's size in steps of 128 px, so that a window being
    // resized does not decode the picture again at every pixel.
    readonly property int _decodeWidth: Math.ceil(width * Screen.devicePixelRatio / 128) * 128
    readonly property int _decodeHeight: Math.ceil(height * Screen.devicePixelRatio / 128) * 128

    PopularCardController {
        id: actions
        objectName: "popularCardController"
        item: card.item
        size: card.size
        screen: card.screen
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: if (!hovered) card.playHovered = false
    }

    AppShadow {
        anchors.fill: parent
        radius: card._radius
        offsetY: 14
        blur: card.hovered ? 24 : 14
        color: Qt.alpha(AppTheme.black, card.hovered ? 0.36 : 0.22)
        Behavior on blur { NumberAnimation { duration: 180 } }
        Behavior on color { ColorAnimation { duration: 180 } }
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: card._radius
        visible: false
    }
    // The picture, its fallback and the shading, cut to the rounded shape.
    Item {
        id: face
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask { maskSource: mask }

        Rectangle {
            anchors.fill: parent
            color: AppTheme.tile
        }
        WebPicture {
            id: image
            objectName: "popularCardImage"
            anchors.fill: parent
            source: actions.imageSource
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: card._decodeWidth
            sourceSize.height: card._decodeHeight
            visible: status === Image.Ready
        }
        PopularImageFallback {
            objectName: "popularImageFallback"
            anchors.fill: parent
            visible: image.status === Image.Null || image.status === Image.Error
            small: card._small
        }
        Rectangle {
            anchors.fill: parent
            gradient: card._large ? sideShade : footShade
        }
    }
    Gradient {
        id: sideShade
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Qt.alpha(AppTheme.black, 0.87) }
        GradientStop { position: 0.5; color: AppTheme.shade }
        GradientStop { position: 1; color: Qt.alpha(AppTheme.black, 0.13) }
    }
    Gradient {
        id: footShade
        GradientStop { position: 0; color: Qt.alpha(AppTheme.black, 0.06) }
        GradientStop { position: 0.5; color: Qt.alpha(AppTheme.black, 0.21) }
        GradientStop { position: 1; color: Qt.alpha(AppTheme.black, 0.89) }
    }

    MouseArea {
        objectName: "popularCardFace"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: actions.open()
    }

    PopularRankBadge {
        objectName: "popularRankBadge"
        x: card._small ? 12 : 18
        y: card._small ? 12 : 18
        text: actions.rankText
    }

    PopularCardText {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: card._small ? 12 : 22
        anchors.rightMargin: card._small ? 12 : 22
        anchors.bottomMargin: card._small ? 12 : 18
        title: actions.title
        metaTexts: actions.metaTexts
        overview: actions.overview
        large: card._large
    }

    PopularPlayOverlay {
        objectName: "popularPlayOverlay"
        anchors.fill: parent
        shown: card.hovered || card.busy
        playHovered: card.playHovered
        busy: card.busy
        small: card._small
        onHoverToggled: (on) => card.playHovered = on
        onPlayRequested: actions.play()
    }

    // The outline, over everything.
    Rectangle {
        anchors.fill: parent
        radius: card._radius
        color: "transparent"
        border.width: 1
        border.color: card.hovered ? Qt.alpha(AppTheme.accent, 0.58) : AppTheme.frostMedium
        Behavior on border.color { ColorAnimation { duration: 180 } }
    }
}

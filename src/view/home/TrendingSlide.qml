import QtQuick
import Telvora

// One trending title across the banner: its backdrop (else its poster) under
// a dark gradient, the period, the title, a line of facts and the button.
// A press anywhere opens the title (openRequested).
Item {
    id: slide
    property string periodLabel
    property string title
    property string catalogTitle
    property string contentType
    property var releaseYear // number, or none
    property var rating // number, or none
    property string posterUrl
    property string backdropUrl
    signal openRequested()

    readonly property bool isSeries: contentType === "series"
    readonly property bool hasRating: rating !== undefined && rating !== null

    clip: true

    CachedPosterImage {
        objectName: "slideImage"
        anchors.fill: parent
        url: slide.backdropUrl.length > 0 ? slide.backdropUrl : slide.posterUrl
        cacheBucket: "backdrops"
        placeholderIcon: "movie"
        decodeWidth: slide.width
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#880E1016" }
            GradientStop { position: 0.5; color: "#440E1016" }
            GradientStop { position: 1.0; color: "#F20E1016" }
        }
    }

    MouseArea {
        objectName: "slideArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: slide.openRequested()
    }

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 32
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 58
        width: Math.max(0, Math.min(760, parent.width - 64))

        AppText {
            objectName: "slidePeriod"
            width: parent.width
            text: slide.periodLabel.toUpperCase()
            color: AppTheme.textSecondary
            font.weight: Font.Black
            font.letterSpacing: 0.8
            elide: Text.ElideRight
        }
        Item { width: 1; height: 12 }
        AppText {
            objectName: "slideTitle"
            width: parent.width
            text: slide.title.length > 0 ? slide.title : slide.catalogTitle
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.displayLargeSize
            font.weight: Font.Black
            lineHeight: 1.12
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
        Item { width: 1; height: 10 }
        Flow {
            objectName: "slideFacts"
            width: parent.width
            spacing: 10

            AppText {
                visible: slide.releaseYear !== undefined && slide.releaseYear !== null
                text: visible ? String(slide.releaseYear) : ""
                font.pixelSize: 16
            }
            AppText {
                objectName: "slideKind"
                text: slide.isSeries ? "Serie" : "Filme"
                font.pixelSize: 16
            }
            AppText {
                visible: slide.hasRating
                text: "TMDb"
                font.pixelSize: 16
            }
            AppIcon {
                visible: slide.hasRating
                name: "star"
                size: 18
                color: AppTheme.ratingStar
            }
            AppText {
                objectName: "slideRating"
                visible: slide.hasRating
                text: visible ? Number(slide.rating).toFixed(1) : ""
                font.pixelSize: 16
            }
        }
        Item { width: 1; height: 22 }
        AppButton {
            objectName: "slideButton"
            iconName: "play_arrow"
            text: slide.isSeries ? "Ver serie" : "Ver filme"
            onClicked: slide.openRequested()
        }
    }
}

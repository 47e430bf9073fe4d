import QtQuick
import Telvora

// What the title page shows while its detail loads: the opener's picture
// under a veil, the way back, the title and a progress bar.
Item {
    id: skeleton
    property string title
    property string imageUrl
    signal back()
    signal home()

    // Without a picture the page keeps its plain background rather than a
    // placeholder the size of the window.
    Loader {
        anchors.fill: parent
        active: skeleton.imageUrl.length > 0
        sourceComponent: CachedPosterImage {
            url: skeleton.imageUrl
            cacheBucket: "backdrops"
            placeholderIcon: "movie"
        }
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(AppTheme.pageBackground, 0.76)
    }
    Column {
        anchors.fill: parent
        anchors.margins: 32
        DetailNavigationButtons {
            id: navigation
            onBack: skeleton.back()
            onHome: skeleton.home()
        }
        Item {
            width: 1
            height: Math.max(0, (parent.height - navigation.height - content.height) / 2)
        }
        Column {
            id: content
            spacing: 24
            AppText {
                objectName: "skeletonTitle"
                width: skeleton.width - 64
                text: skeleton.title
                font.pixelSize: AppTheme.displayLargeSize
                font.weight: Font.Black
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            AppLinearProgress {
                width: 340
            }
        }
    }
}

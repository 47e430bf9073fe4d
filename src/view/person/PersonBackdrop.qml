import QtQuick
import Telvora

// The person page's background: the picture covering the page under a veil
// of the page colour, a vertical shade to opaque at the bottom and a
// horizontal one from the page colour on the left to the panel colour.
Item {
    id: backdrop
    property string imageUrl

    CachedPosterImage {
        objectName: "personBackdropImage"
        anchors.fill: parent
        url: backdrop.imageUrl
        cacheBucket: "profiles"
        placeholderIcon: "person"
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(AppTheme.pageBackground, 0.56)
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.alpha(AppTheme.pageBackground, 0.20) }
            GradientStop { position: 0.52; color: Qt.alpha(AppTheme.pageBackground, 0.90) }
            GradientStop { position: 1; color: AppTheme.pageBackground }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.alpha(AppTheme.pageBackground, 0.98) }
            GradientStop { position: 1; color: Qt.alpha(AppTheme.panel, 0.60) }
        }
    }
}

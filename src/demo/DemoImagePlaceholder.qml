import QtQuick
import Telvora

// What a demo image that failed to load shows: the panel colour with its
// fallback icon in the centre.
Rectangle {
    property string iconName: "movie"

    color: AppTheme.panel

    AppIcon {
        objectName: "placeholderIcon"
        anchors.centerIn: parent
        name: parent.iconName
        size: 34
        color: Qt.alpha(AppTheme.white, 0.40)
    }
}

import QtQuick
import Telvora

// The band that holds the category strip, in the page and, pinned, under the
// title bar: the page colour at 64 % with a faint line at its foot.
Rectangle {
    id: surface
    required property CatalogController catalog
    readonly property alias strip: strip

    implicitHeight: 56
    color: Qt.alpha(AppTheme.pageBackground, 0.64)

    CategoryStrip {
        id: strip
        objectName: "categoryStrip"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 10
        height: 46
        catalog: surface.catalog
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppTheme.frost
    }
}

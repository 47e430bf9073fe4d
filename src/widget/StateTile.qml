import QtQuick
import Telvora

// The 72 x 72 rounded tile holding the icon of the empty and error views.
Rectangle {
    property alias iconName: icon.name
    property alias iconColor: icon.color

    width: 72
    height: 72
    radius: 18
    color: AppTheme.tile

    AppIcon {
        id: icon
        objectName: "icon"
        anchors.centerIn: parent
        size: 34
    }
}

import QtQuick
import Telvora

// What a popular card shows without a picture: the tile colour with a
// faint flame, 30 px on a small card and 46 px otherwise.
Rectangle {
    property bool small: false

    color: AppTheme.tile

    AppIcon {
        anchors.centerIn: parent
        name: "local_fire_department"
        size: parent.small ? 30 : 46
        color: Qt.alpha(AppTheme.white, 0.24)
    }
}

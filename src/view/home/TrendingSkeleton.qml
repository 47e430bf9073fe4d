import QtQuick
import Telvora

// The banner while the trending list loads: a tile-coloured area with three
// placeholder bars at its lower left.
Rectangle {
    id: skeleton
    color: AppTheme.tile

    Column {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 32
        anchors.bottomMargin: 40
        width: Math.min(560, Math.max(0, parent.width - 64))
        height: Math.min(implicitHeight, Math.max(0, parent.height - 140 - 40))
        clip: true
        spacing: 0

        Rectangle {
            width: Math.min(180, parent.width)
            height: 16
            radius: 8
            color: AppTheme.frostStrong
        }
        Item { width: 1; height: 18 }
        Rectangle {
            width: Math.min(520, parent.width)
            height: 54
            radius: 12
            color: AppTheme.frostStrong
        }
        Item { width: 1; height: 12 }
        Rectangle {
            width: Math.min(320, parent.width)
            height: 20
            radius: 8
            color: AppTheme.frostStrong
        }
    }
}

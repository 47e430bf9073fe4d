import QtQuick
import Telvora

// The volume button: a 44 px pill that widens to 184 px (on black at 34 %)
// while the pointer is over it, showing a volume slider beside the mute
// button; otherwise only the mute button.
Item {
    id: control
    property real volume: 100
    property bool muted: false
    signal muteToggled()
    signal volumeMoved(real volume)

    property bool hovered: hover.hovered

    implicitHeight: 44
    implicitWidth: hovered ? 184 : 44
    Behavior on implicitWidth { NumberAnimation { duration: 140 } }

    HoverHandler {
        id: hover
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.alpha(AppTheme.black, control.hovered ? 0.34 : 0)
        Behavior on color { ColorAnimation { duration: 140 } }
    }
    IconControl {
        id: mute
        objectName: "muteButton"
        anchors.verticalCenter: parent.verticalCenter
        x: control.hovered ? 0 : (control.width - width) / 2
        iconSize: 24
        width: 44
        height: 44
        iconName: control.muted ? "volume_off" : "volume_up"
        tooltip: control.muted ? "Ativar audio" : "Mudo"
        onActivated: control.muteToggled()
    }
    PlayerSlider {
        objectName: "volumeSlider"
        anchors.left: mute.right
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: control.hovered && width > 20
        trackHeight: 4
        thumbRadius: 6
        haloRadius: 14
        from: 0
        to: 100
        value: Math.max(0, Math.min(100, control.volume))
        onMoved: control.volumeMoved(value)
    }
}

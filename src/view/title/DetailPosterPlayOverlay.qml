import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// The play circle in the middle of the poster: shown while the pointer is
// over the poster or a playback runs; it grows while the pointer is over it,
// and turns into a spinner while the player opens.
Item {
    id: overlay
    property bool shown: false
    property bool over: false
    property bool busy: false
    signal hoverReported(bool over)
    signal play()

    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 130; easing.type: Easing.OutCubic } }

    Item {
        id: circleBox
        anchors.centerIn: parent
        width: overlay.over ? 118 : 88
        height: width
        Behavior on width { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        RectangularGlow {
            anchors.fill: circle
            anchors.topMargin: 12
            anchors.bottomMargin: -12
            glowRadius: overlay.over ? 15 : 9
            spread: 0
            cornerRadius: circle.radius + glowRadius
            color: Qt.alpha(AppTheme.black, 0.28)
        }
        Rectangle {
            id: circle
            objectName: "playCircle"
            anchors.fill: parent
            radius: width / 2
            color: overlay.over ? Qt.alpha(AppTheme.accent, 0.82) : Qt.alpha(AppTheme.black, 0.58)
            border.width: 1
            border.color: overlay.over ? Qt.alpha(AppTheme.accent, 0.56) : AppTheme.frostStrong
            Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
        }
        AppIcon {
            anchors.centerIn: parent
            visible: !overlay.busy
            name: "play_arrow"
            size: overlay.over ? 62 : 50
            color: AppTheme.white
        }
        AppSpinner {
            anchors.centerIn: parent
            visible: overlay.busy
            size: 28
            strokeWidth: 2.8
            color: AppTheme.white
        }
        MouseArea {
            anchors.fill: parent
            enabled: overlay.shown
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onContainsMouseChanged: overlay.hoverReported(containsMouse)
            onClicked: if (!overlay.busy) overlay.play()
        }
    }
}

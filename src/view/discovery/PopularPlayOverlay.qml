import QtQuick
import Telvora

// The round play button centred on a popular card, shown while the card is
// hovered or its play runs (otherwise invisible and click-through). It grows
// and turns accent under the pointer; a spinner replaces the icon while the
// play runs, and then a press on it counts as a press on the card.
Item {
    id: overlay
    property bool shown: false
    property bool playHovered: false
    property bool busy: false
    property bool small: false
    signal hoverToggled(bool hovered)
    signal playRequested()

    readonly property real _size: small ? (playHovered ? 72 : 54) : (playHovered ? 104 : 78)

    opacity: shown ? 1 : 0
    visible: opacity > 0
    enabled: shown
    Behavior on opacity { NumberAnimation { duration: 130; easing.type: Easing.OutCubic } }

    AppShadow {
        anchors.centerIn: parent
        width: overlay._size
        height: overlay._size
        radius: width / 2
        offsetY: 10
        blur: overlay.playHovered ? 28 : 16
        color: Qt.alpha(AppTheme.black, 0.28)
    }
    Rectangle {
        id: circle
        objectName: "popularPlayButton"
        anchors.centerIn: parent
        width: overlay._size
        height: overlay._size
        radius: width / 2
        color: overlay.playHovered ? Qt.alpha(AppTheme.accent, 0.82) : Qt.alpha(AppTheme.black, 0.58)
        border.width: 1
        border.color: overlay.playHovered ? Qt.alpha(AppTheme.accent, 0.56) : AppTheme.frostStrong
        Behavior on width { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        AppIcon {
            anchors.centerIn: parent
            visible: !overlay.busy
            name: "play_arrow"
            size: overlay.small ? (overlay.playHovered ? 42 : 32) : (overlay.playHovered ? 58 : 46)
            color: AppTheme.white
        }
        AppSpinner {
            objectName: "popularPlaySpinner"
            anchors.centerIn: parent
            visible: overlay.busy
            size: overlay.small ? 22 : 28
            strokeWidth: 2.6
            color: AppTheme.white
        }
        MouseArea {
            objectName: "popularPlayTap"
            anchors.fill: parent
            hoverEnabled: true
            // While busy a press goes through to the card below.
            acceptedButtons: overlay.busy ? Qt.NoButton : Qt.LeftButton
            cursorShape: Qt.PointingHandCursor
            onEntered: overlay.hoverToggled(true)
            onExited: overlay.hoverToggled(false)
            onClicked: overlay.playRequested()
        }
    }
}

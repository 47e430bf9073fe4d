import QtQuick
import Telvora

// The round play button over a card's poster, for cards that play at once
// (the continue-watching row). Shown while the card is hovered or playing;
// otherwise invisible and click-through. Grows and turns accent under the
// pointer; a spinner replaces the icon while busy.
Item {
    id: overlay
    property bool shown: false
    property bool hovered: false
    property bool busy: false
    signal hoverToggled(bool hovered)
    signal pressed()

    readonly property real _size: hovered ? 74 : 54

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
        blur: overlay.hovered ? 22 : 14
        color: Qt.alpha(AppTheme.black, 0.28)
    }
    Rectangle {
        id: circle
        objectName: "playButton"
        anchors.centerIn: parent
        width: overlay._size
        height: overlay._size
        radius: width / 2
        color: overlay.hovered ? Qt.alpha(AppTheme.accent, 0.82) : Qt.alpha(AppTheme.black, 0.58)
        border.width: 1
        border.color: overlay.hovered ? Qt.alpha(AppTheme.accent, 0.56) : AppTheme.frostStrong
        Behavior on width { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }

        AppIcon {
            anchors.centerIn: parent
            visible: !overlay.busy
            name: "play_arrow"
            size: overlay.hovered ? 42 : 34
            color: AppTheme.white
        }
        AppSpinner {
            anchors.centerIn: parent
            visible: overlay.busy
            size: 22
            color: AppTheme.white
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            enabled: !overlay.busy
            cursorShape: Qt.PointingHandCursor
            onEntered: overlay.hoverToggled(true)
            onExited: overlay.hoverToggled(false)
            onClicked: overlay.pressed()
        }
    }
}

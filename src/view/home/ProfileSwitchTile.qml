import QtQuick
import Telvora

// One profile in the account menu: its avatar, its name and, while the home
// switches to it, a spinner. The selected profile's tile is near-white; it
// and the profile being switched to cannot be pressed.
Rectangle {
    id: tile
    property var profile // ProfileModel
    property bool selected: false
    property bool switching: false
    signal pressed()

    readonly property color _textColor: selected ? AppTheme.onSelectedProfile : AppTheme.textPrimary

    implicitHeight: 42
    radius: 6
    color: selected ? Qt.alpha(AppTheme.white, 0.90) : tap.containsMouse ? AppTheme.frost : Qt.alpha(AppTheme.white, 0)
    Behavior on color { ColorAnimation { duration: 140 } }

    ProfileAvatar {
        id: avatar
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        profile: tile.profile
        selected: tile.selected
    }
    AppText {
        objectName: "profileName"
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: spinner.visible ? spinner.left : parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: tile.profile ? tile.profile.name : ""
        font.weight: Font.Black
        color: tile._textColor
        maximumLineCount: 1
        elide: Text.ElideRight
        Behavior on color { ColorAnimation { duration: 140 } }
    }
    AppSpinner {
        id: spinner
        objectName: "switchSpinner"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: tile.switching
        size: 16
        color: tile.selected ? AppTheme.onSelectedProfile : AppTheme.accent
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        enabled: !tile.selected && !tile.switching
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.pressed()
    }
}

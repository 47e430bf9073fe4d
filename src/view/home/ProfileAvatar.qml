import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// A profile's avatar in a circle: the picture at its address (web addresses
// only, from the network without the image cache), or a face icon without
// one or when it does not load. `size` 34 for the menu's tiles; the selected one is ringed
// in white.
Rectangle {
    id: avatar
    property var profile // ProfileModel
    property bool selected: false
    property real size: 34
    property color fillColor: AppTheme.profileAvatar
    property string fallbackIcon: "face"
    property real fallbackIconSize: 21
    property color fallbackIconColor: AppTheme.white
    property real ringWidth: selected ? 2 : 1
    property color ringColor: selected ? AppTheme.white : Qt.alpha(AppTheme.white, 0.18)

    readonly property url _source: profile && profile.hasAvatar ? profile.displayAvatarUrl : ""
    readonly property bool _shown: image.status === Image.Ready

    width: size
    height: size
    radius: size / 2
    color: fillColor

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        visible: false
    }
    WebPicture {
        id: image
        objectName: "avatarImage"
        anchors.fill: parent
        source: avatar._source
        sourceSize.width: Math.ceil(avatar.size * 2)
        fillMode: Image.PreserveAspectCrop
        visible: avatar._shown
        layer.enabled: visible
        layer.effect: OpacityMask { maskSource: mask }
    }
    AppIcon {
        objectName: "avatarIcon"
        anchors.centerIn: parent
        visible: !avatar._shown
        name: avatar.fallbackIcon
        size: avatar.fallbackIconSize
        color: avatar.fallbackIconColor
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: avatar.ringWidth
        border.color: avatar.ringColor
    }
}

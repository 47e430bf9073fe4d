import QtQuick
import QtQuick.Controls
import Telvora

// One of the editor's avatar options: a 58 px circle holding, 3 px inside,
// the option's picture clipped round (a face icon when it does not load).
// The selected one is tinted with the accent and ringed 2 px in it, the
// others faint with a 1 px ring. A tap selects it unless `locked`.
Rectangle {
    id: choice
    property string address
    property bool selected: false
    property bool locked: false
    signal chosen()

    width: 58
    height: 58
    radius: width / 2
    color: selected ? AppTheme.accentTint : AppTheme.frostLight
    border.width: selected ? 2 : 1
    border.color: selected ? AppTheme.accent : AppTheme.frostMedium

    ProfileAvatar {
        objectName: "avatarChoiceImage"
        anchors.centerIn: parent
        profile: ({ hasAvatar: choice.address.length > 0, displayAvatarUrl: AvatarImage.source(choice.address) })
        size: choice.width - 6
        fillColor: "transparent"
        fallbackIcon: "face"
        fallbackIconSize: 24
        fallbackIconColor: AppTheme.textSecondary
        ringWidth: 0
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: choice.locked ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: if (!choice.locked) choice.chosen()
    }

    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: selected ? "Avatar selecionado" : "Selecionar avatar"
}

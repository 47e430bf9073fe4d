import QtQuick
import QtQuick.Layouts
import Telvora

// One profile of the account, 230 px wide: its avatar, its name over
// "Perfil atual" or "Selecionar perfil", the edit and delete buttons and,
// on the current profile, a check. The current card is tinted with the
// accent; a tap on another card switches to its profile. Nothing reacts
// while a profile change runs.
Rectangle {
    id: card
    required property var profile // ProfileModel
    required property SettingsProfilesController controller

    readonly property bool current: profile.id === controller.shownSelectedProfileId
    readonly property bool _busy: controller.savingProfile

    objectName: current ? "settingsCurrentProfileCard" : "settingsProfileCard"
    width: 230
    implicitHeight: row.implicitHeight + 24
    height: implicitHeight
    radius: 12
    color: current ? AppTheme.accentTint : AppTheme.frostLight
    border.width: 1
    border.color: current ? AppTheme.accent : AppTheme.frostMedium

    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: !card.current && !card._busy
        hoverEnabled: true
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: card.controller.selectProfile(card.profile)
    }
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: AppTheme.white
        opacity: tap.enabled && tap.containsMouse ? 0.04 : 0
    }

    RowLayout {
        id: row
        x: 12
        y: 12
        width: card.width - 24
        spacing: 6

        ProfileAvatar {
            objectName: "profileCardAvatar"
            Layout.preferredWidth: size
            Layout.preferredHeight: size
            profile: card.profile
            size: 44
            fillColor: AppTheme.tile
            fallbackIcon: "person"
            fallbackIconSize: 22
            fallbackIconColor: AppTheme.textSecondary
            ringWidth: 0
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                objectName: "profileCardName"
                Layout.fillWidth: true
                text: card.profile.name
                font.weight: Font.Black
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                Layout.fillWidth: true
                text: card.current ? "Perfil atual" : "Selecionar perfil"
                font.pixelSize: 12
                color: AppTheme.textSecondary
                elide: Text.ElideRight
            }
        }
        Row {
            spacing: 2

            SettingsCircleIconButton {
                objectName: "profileEditButton"
                size: 26
                radius: 8
                iconSize: 16
                iconName: "edit"
                label: "Editar perfil"
                enabled: !card._busy
                onClicked: card.controller.startEditProfile(card.profile)
            }
            SettingsCircleIconButton {
                objectName: "profileDeleteButton"
                size: 26
                radius: 8
                iconSize: 16
                iconName: "delete"
                label: "Excluir perfil"
                enabled: !card._busy
                onClicked: card.controller.confirmDeleteProfile(card.profile)
            }
        }
        AppIcon {
            objectName: "profileCurrentMark"
            visible: card.current
            name: "check_circle"
            size: 20
            color: AppTheme.accent
        }
    }
}

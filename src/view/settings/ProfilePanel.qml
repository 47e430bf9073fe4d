import QtQuick
import QtQuick.Layouts
import Telvora

// The "Perfis" tab: how many of the quota's profiles exist with "Adicionar
// perfil", the limit's note once the quota is used up, the profile cards in
// a wrapping flow, and the editor while it is open.
SettingsPanel {
    id: panel
    required property SettingsProfilesController controller

    iconName: "switch_account"
    title: "Perfis"

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        AppText {
            objectName: "settingsProfileCount"
            Layout.fillWidth: true
            text: panel.controller.profileCountText
            font.weight: Font.Bold
            color: AppTheme.textSecondary
            elide: Text.ElideRight
        }
        AppOutlinedButton {
            objectName: "settingsAddProfileButton"
            text: "Adicionar perfil"
            iconName: "person_add"
            enabled: panel.controller.canAddProfile
            onClicked: panel.controller.startCreateProfile()
        }
    }
    AppText {
        objectName: "settingsQuotaReached"
        Layout.fillWidth: true
        visible: panel.controller.quotaReached
        text: "Limite de perfis atingido para esta conta."
        font.pixelSize: 12
        color: AppTheme.textSecondary
        wrapMode: Text.Wrap
    }
    Flow {
        objectName: "settingsProfileCards"
        Layout.fillWidth: true
        spacing: 12

        Repeater {
            model: panel.controller.profiles
            delegate: ProfileCard {
                required property var modelData
                profile: modelData
                controller: panel.controller
            }
        }
    }
    ProfileEditor {
        Layout.fillWidth: true
        Layout.topMargin: 16 - panel.contentSpacing
        visible: panel.controller.editorOpen
        controller: panel.controller
    }
}

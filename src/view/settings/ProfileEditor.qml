import QtQuick
import QtQuick.Layouts
import Telvora

// The profile editor (a new profile or the one in edit): the avatar
// preview, the name (focused as the editor opens, Enter saves), "Misturar
// avatares", "Cancelar" and "Salvar" or "Criar", then the eight avatar
// options in a row. Nothing reacts while a profile change runs.
Rectangle {
    id: editor
    required property SettingsProfilesController controller

    readonly property bool _busy: controller.savingProfile

    objectName: "settingsProfileEditor"
    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: AppTheme.frostFaint
    border.width: 1
    border.color: AppTheme.frostMedium

    Connections {
        target: editor.controller
        function onProfileNameFocusRequested() {
            Qt.callLater(() => nameField.forceActiveFocus());
        }
    }

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: editor.width - 28
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            AvatarPreview {
                objectName: "settingsAvatarPreview"
                Layout.preferredWidth: size
                Layout.preferredHeight: size
                address: editor.controller.selectedAvatar
            }
            SettingsTextField {
                id: nameField
                objectName: "settingsProfileNameField"
                maximumLength: InputLimits.name
                Layout.fillWidth: true
                label: editor.controller.editingExisting ? "Editar perfil" : "Novo perfil"
                iconName: "badge"
                enabled: !editor._busy
                value: editor.controller.profileName
                onEdited: (text) => editor.controller.profileName = text
                onAccepted: if (!editor._busy) editor.controller.saveProfile()
            }
            SettingsCircleIconButton {
                objectName: "settingsShuffleAvatarsButton"
                iconName: "auto_awesome"
                label: "Misturar avatares"
                enabled: !editor._busy
                onClicked: editor.controller.shuffleProfileAvatars()
            }
            SettingsCircleIconButton {
                objectName: "settingsCancelProfileButton"
                iconName: "close"
                label: "Cancelar"
                enabled: !editor._busy
                onClicked: editor.controller.cancelProfileEdit()
            }
            SettingsActionButton {
                objectName: "settingsSaveProfileButton"
                text: editor.controller.editingExisting ? "Salvar" : "Criar"
                iconName: "check"
                busy: editor._busy
                busySize: 16
                enabled: !editor._busy
                onClicked: editor.controller.saveProfile()
            }
        }
        ListView {
            objectName: "settingsAvatarOptions"
            Layout.fillWidth: true
            Layout.preferredHeight: 62
            orientation: ListView.Horizontal
            spacing: 10
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: editor.controller.avatarOptions
            delegate: Item {
                required property string modelData
                width: 58
                height: ListView.view.height

                AvatarChoice {
                    objectName: "settingsAvatarChoice"
                    anchors.verticalCenter: parent.verticalCenter
                    address: parent.modelData
                    selected: parent.modelData === editor.controller.selectedAvatar
                    locked: editor._busy
                    onChosen: editor.controller.selectProfileAvatar(parent.modelData)
                }
            }
        }
    }
}

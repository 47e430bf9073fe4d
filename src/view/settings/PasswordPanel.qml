import QtQuick
import QtQuick.Layouts
import Telvora

// The "Senha" tab: the current password, the new one and its confirmation in
// one row of hidden fields (one above the other where the row would cut
// their labels), and "Alterar senha".
SettingsPanel {
    id: panel
    required property SettingsIdentityController controller

    iconName: "lock"
    title: "Senha"

    GridLayout {
        id: fields
        Layout.fillWidth: true
        columns: (width - 2 * columnSpacing) / 3 >= confirmField.labelRoom ? 3 : 1
        columnSpacing: 12
        rowSpacing: 14

        SettingsTextField {
            objectName: "settingsCurrentPasswordField"
            maximumLength: InputLimits.password
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: "Senha atual"
            iconName: "key"
            echoMode: TextInput.Password
            value: panel.controller.currentPassword
            onEdited: (text) => panel.controller.currentPassword = text
        }
        SettingsTextField {
            objectName: "settingsNewPasswordField"
            maximumLength: InputLimits.password
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: "Nova senha"
            iconName: "lock_reset"
            echoMode: TextInput.Password
            value: panel.controller.newPassword
            onEdited: (text) => panel.controller.newPassword = text
        }
        SettingsTextField {
            id: confirmField
            objectName: "settingsConfirmPasswordField"
            maximumLength: InputLimits.password
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: "Confirmar nova senha"
            iconName: "check"
            echoMode: TextInput.Password
            value: panel.controller.confirmPassword
            onEdited: (text) => panel.controller.confirmPassword = text
        }
    }
    AppButton {
        objectName: "settingsChangePasswordButton"
        Layout.alignment: Qt.AlignRight
        text: "Alterar senha"
        iconName: "password"
        enabled: !panel.controller.changingPassword
        onClicked: panel.controller.changePassword()
    }
}

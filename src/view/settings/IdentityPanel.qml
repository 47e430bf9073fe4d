import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvora

// The "Dados da conta" tab: the owner's name and the login side by side, the
// e-mail with the shown account's validation mark, while the e-mail is not
// validated the request for a code (and, once sent, the code box), and
// "Salvar dados".
SettingsPanel {
    id: panel
    required property SettingsIdentityController controller

    iconName: "account_circle"
    title: "Dados da conta"

    // Side by side, or one above the other where that would cut a label.
    GridLayout {
        Layout.fillWidth: true
        columns: (width - columnSpacing) / 2 >= Math.max(ownerField.labelRoom, loginField.labelRoom) ? 2 : 1
        columnSpacing: 12
        rowSpacing: 14

        SettingsTextField {
            id: ownerField
            objectName: "settingsOwnerNameField"
            maximumLength: InputLimits.name
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: "Nome do titular"
            iconName: "badge"
            value: panel.controller.ownerName
            onEdited: (text) => panel.controller.ownerName = text
        }
        SettingsTextField {
            id: loginField
            objectName: "settingsLoginField"
            maximumLength: InputLimits.login
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: "Login"
            iconName: "person"
            value: panel.controller.login
            onEdited: (text) => panel.controller.login = text
        }
    }
    SettingsTextField {
        objectName: "settingsEmailField"
        maximumLength: InputLimits.email
        Layout.fillWidth: true
        label: "Email"
        iconName: "alternate_email"
        inputMethodHints: Qt.ImhEmailCharactersOnly
        value: panel.controller.email
        onEdited: (text) => panel.controller.email = text

        trailing: AppIcon {
            id: mark
            objectName: panel.controller.emailVerified ? "settingsEmailVerifiedMark" : "settingsEmailPendingMark"
            name: panel.controller.emailVerified ? "verified" : "more_horiz"
            size: 20
            color: panel.controller.emailVerified ? AppTheme.noticeSuccess : AppTheme.textSecondary

            HoverHandler { id: markHover }
            ToolTip.visible: markHover.hovered
            ToolTip.delay: 300
            ToolTip.text: panel.controller.emailVerified ? "Email validado" : "Email pendente de validacao"
        }
    }
    RowLayout {
        Layout.fillWidth: true
        visible: !panel.controller.emailVerified
        spacing: 14

        AppText {
            objectName: "settingsEmailExplanation"
            Layout.fillWidth: true
            text: panel.controller.codeSent
                  ? "Confira sua caixa de entrada e informe o codigo de 6 digitos enviado para este email."
                  : "Valide seu email para proteger a recuperacao de acesso da conta."
            color: AppTheme.textSecondary
            wrapMode: Text.Wrap
        }
        SettingsActionButton {
            objectName: "settingsSendCodeButton"
            text: panel.controller.codeSent ? "Reenviar codigo" : "Validar email"
            iconName: "mail"
            busy: panel.controller.sendingCode
            busySize: 16
            enabled: !panel.controller.sendingCode
            onClicked: panel.controller.sendEmailValidationCode()
        }
    }
    EmailValidationBox {
        Layout.fillWidth: true
        visible: !panel.controller.emailVerified && panel.controller.codeSent
        controller: panel.controller
    }
    SettingsActionButton {
        objectName: "settingsSaveIdentityButton"
        Layout.alignment: Qt.AlignRight
        text: "Salvar dados"
        iconName: "save"
        busy: panel.controller.savingIdentity
        busySize: 18
        enabled: !panel.controller.savingIdentity
        onClicked: panel.controller.saveIdentity()
    }
}

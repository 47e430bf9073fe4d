import QtQuick
import QtQuick.Layouts
import Telvora

// Creates an account. Owns its AuthController; hands the new session to
// whoever shows it through `authenticated`. The fields are sent as typed
// (name, e-mail and login trimmed): the server's answer decides.
FocusScope {
    id: view
    objectName: "registerView"

    signal authenticated(AuthController controller)
    signal backToLogin()

    function register() {
        if (auth.isLoading)
            return;
        auth.startRegister(emailField.text.trim(), loginField.text.trim(), nameField.text.trim(),
                           passwordField.text, confirmField.text);
    }

    AuthController {
        id: auth
        onRequestFinished: {
            if (auth.hasSession)
                view.authenticated(auth);
        }
    }

    DemoShell {
        anchors.fill: parent

        DemoGlassPanel {
            objectName: "registerPanel"
            anchors.centerIn: parent
            width: Math.min(520, parent.width - 2 * AppTheme.pageMargin)
            height: implicitHeight
            radius: AppTheme.formPanelRadius
            padding: AppTheme.formPanelPadding

            ColumnLayout {
                width: parent.width
                spacing: 0

                AppText {
                    objectName: "registerTitle"
                    Layout.fillWidth: true
                    text: "Criar conta"
                    font.pixelSize: 34
                    font.weight: Font.ExtraBold
                }
                AppText {
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    text: "Cadastre seus dados para liberar o Telvora 2.0."
                    color: AppTheme.textSecondary
                    wrapMode: Text.Wrap
                }
                AppTextField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    Layout.topMargin: 26
                    label: "Nome"
                    maximumLength: InputLimits.name
                    focus: true
                    enabled: !auth.isLoading
                    onAccepted: emailField.forceActiveFocus()
                }
                AppTextField {
                    id: emailField
                    objectName: "emailField"
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    label: "E-mail"
                    maximumLength: InputLimits.email
                    inputMethodHints: Qt.ImhEmailCharactersOnly
                    enabled: !auth.isLoading
                    onAccepted: loginField.forceActiveFocus()
                }
                AppTextField {
                    id: loginField
                    objectName: "loginField"
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    label: "Login"
                    maximumLength: InputLimits.login
                    enabled: !auth.isLoading
                    onAccepted: passwordField.forceActiveFocus()
                }
                AppTextField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    label: "Senha"
                    maximumLength: InputLimits.password
                    echoMode: TextInput.Password
                    enabled: !auth.isLoading
                    onAccepted: confirmField.forceActiveFocus()
                }
                AppTextField {
                    id: confirmField
                    objectName: "confirmField"
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    label: "Confirmar senha"
                    maximumLength: InputLimits.password
                    echoMode: TextInput.Password
                    enabled: !auth.isLoading
                    onAccepted: view.register()
                }
                AppText {
                    objectName: "registerError"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    visible: auth.errorMessage.length > 0
                    text: auth.errorMessage
                    color: AppTheme.error
                    wrapMode: Text.Wrap
                }
                AppButton {
                    objectName: "registerButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    text: "Criar conta"
                    busy: auth.isLoading
                    enabled: !auth.isLoading
                    onClicked: view.register()
                }
                AppTextButton {
                    objectName: "backToLoginButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: "Ja tenho conta"
                    enabled: !auth.isLoading
                    onClicked: view.backToLogin()
                }
            }
        }
    }
}

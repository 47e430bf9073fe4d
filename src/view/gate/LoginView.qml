import QtQuick
import QtQuick.Layouts
import Telvora

// Signs an existing account in. Owns its AuthController; hands the new
// session to whoever shows it through `authenticated`. The fields are sent
// as typed (the login trimmed): the server's answer decides.
FocusScope {
    id: view
    objectName: "loginView"

    signal authenticated(AuthController controller)
    signal createAccount()

    function login() {
        if (auth.isLoading)
            return;
        auth.startLogin(loginField.text.trim(), passwordField.text);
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
            id: panel
            objectName: "loginPanel"
            anchors.centerIn: parent
            width: Math.min(460, parent.width - 2 * AppTheme.pageMargin)
            height: implicitHeight
            radius: AppTheme.formPanelRadius
            padding: AppTheme.formPanelPadding

            ColumnLayout {
                width: parent.width
                spacing: 0

                AppText {
                    objectName: "loginTitle"
                    Layout.fillWidth: true
                    text: "Entrar"
                    font.pixelSize: 36
                    font.weight: Font.ExtraBold
                }
                AppText {
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    text: "Acesse sua conta para escolher o perfil."
                    color: AppTheme.textSecondary
                    wrapMode: Text.Wrap
                }
                AppTextField {
                    id: loginField
                    objectName: "loginField"
                    Layout.fillWidth: true
                    Layout.topMargin: 28
                    label: "Login"
                    maximumLength: InputLimits.login
                    focus: true
                    onAccepted: passwordField.forceActiveFocus()
                }
                AppTextField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    label: "Senha"
                    maximumLength: InputLimits.password
                    echoMode: TextInput.Password
                    onAccepted: view.login()
                }
                AppText {
                    objectName: "loginError"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    visible: auth.errorMessage.length > 0
                    text: auth.errorMessage
                    color: AppTheme.error
                    wrapMode: Text.Wrap
                }
                AppButton {
                    objectName: "loginButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    text: "Entrar"
                    busy: auth.isLoading
                    enabled: !auth.isLoading
                    onClicked: view.login()
                }
                AppTextButton {
                    objectName: "createAccountButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: "Criar uma conta"
                    enabled: !auth.isLoading
                    onClicked: view.createAccount()
                }
                AppTextButton {
                    objectName: "quitButton"
                    Layout.fillWidth: true
                    text: "Sair do aplicativo"
                    enabled: !auth.isLoading
                    onClicked: WindowService.close()
                }
            }
        }
    }
}

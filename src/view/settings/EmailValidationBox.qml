import QtQuick
import QtQuick.Layouts
import Telvora

// The e-mail code box: the PIN tile, the six-digit field and "Validar"
// (both off while a confirmation runs or once the code has expired), the
// code's remaining lifetime as a bar and a text, and once expired the hint
// to ask for a new code.
Rectangle {
    id: box
    required property SettingsIdentityController controller

    readonly property bool _expired: controller.codeExpired

    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: AppTheme.frostFaint
    border.width: 1
    border.color: AppTheme.frost

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: box.width - 28
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                Layout.preferredWidth: 42
                Layout.preferredHeight: 42
                radius: 12
                color: AppTheme.accentTint

                AppIcon {
                    anchors.centerIn: parent
                    name: "pin"
                    size: 22
                    color: AppTheme.accent
                }
            }
            SettingsTextField {
                objectName: "settingsEmailCodeField"
                Layout.fillWidth: true
                label: "Codigo de 6 digitos"
                placeholderText: "000000"
                inputMethodHints: Qt.ImhDigitsOnly
                enabled: box.controller.codeInputEnabled
                value: box.controller.emailCode
                onEdited: (text) => box.controller.emailCode = text
            }
            SettingsActionButton {
                objectName: "settingsConfirmCodeButton"
                text: "Validar"
                iconName: "check"
                busy: box.controller.confirmingCode
                busySize: 16
                enabled: box.controller.codeInputEnabled
                onClicked: box.controller.confirmEmailValidationCode()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                objectName: "settingsCodeProgress"
                Layout.fillWidth: true
                Layout.preferredHeight: 7
                radius: height / 2
                color: AppTheme.frostMedium

                Rectangle {
                    width: parent.width * box.controller.codeProgress
                    height: parent.height
                    radius: parent.radius
                    color: box._expired ? AppTheme.textSecondary : AppTheme.accent
                }
            }
            AppText {
                objectName: "settingsCodeExpiry"
                text: box.controller.codeExpiryText
                font.weight: Font.Bold
                color: box._expired ? AppTheme.accent : AppTheme.textSecondary
            }
        }
        AppText {
            objectName: "settingsCodeExpiredHint"
            Layout.fillWidth: true
            visible: box._expired
            text: "Solicite um novo codigo para continuar a validacao."
            color: AppTheme.textSecondary
            wrapMode: Text.Wrap
        }
    }
}

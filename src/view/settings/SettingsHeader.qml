import QtQuick
import QtQuick.Layouts
import Telvora

// The settings header: "Voltar", the accent tile with the tune icon, the
// title "Configuracoes" over its line, and "Atualizar" at the end.
RowLayout {
    id: header
    signal back()
    signal refresh()

    spacing: 16

    SettingsCircleIconButton {
        objectName: "settingsBackButton"
        iconName: "arrow_back"
        label: "Voltar"
        onClicked: header.back()
    }
    Rectangle {
        Layout.preferredWidth: 48
        Layout.preferredHeight: 48
        radius: 14
        color: AppTheme.accentTint

        AppIcon {
            anchors.centerIn: parent
            name: "tune"
            size: 26
            color: AppTheme.accent
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        AppText {
            objectName: "settingsTitle"
            Layout.fillWidth: true
            text: "Configuracoes"
            font.pixelSize: 26
            font.weight: Font.Black
            elide: Text.ElideRight
        }
        AppText {
            Layout.fillWidth: true
            text: "Conta, perfis e seguranca"
            color: AppTheme.textSecondary
            elide: Text.ElideRight
        }
    }
    SettingsCircleIconButton {
        objectName: "settingsRefreshButton"
        iconName: "refresh"
        label: "Atualizar"
        onClicked: header.refresh()
    }
}

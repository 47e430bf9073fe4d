import QtQuick
import QtQuick.Layouts
import Telvora

// The right-hand (or lower) part of the settings: the body the controller
// names (the first read's spinner, its failure with a retry, or the message
// line over the current tab's panel) and, 14 px from the right and 12 px
// from the bottom, the version pill, which lets the pointer through.
Item {
    id: area
    required property SettingsViewController controller

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (area.controller.body) {
            case SettingsViewController.Loading: return loadingView;
            case SettingsViewController.Error: return errorView;
            default: return contentView;
            }
        }
    }

    Component {
        id: loadingView
        Item {
            AppLoadingState {
                objectName: "settingsLoading"
                anchors.centerIn: parent
                message: "Carregando configuracoes..."
            }
        }
    }
    Component {
        id: errorView
        Item {
            AppErrorState {
                objectName: "settingsError"
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                title: "Nao foi possivel carregar configuracoes"
                message: area.controller.future.errorMessage
                iconName: "error_outline"
                onRetry: area.controller.reload()
            }
        }
    }
    Component {
        id: contentView
        ColumnLayout {
            spacing: 14

            AppFeedbackMessage {
                objectName: "settingsMessage"
                Layout.maximumWidth: parent.width
                visible: area.controller.hasMessage
                kind: AppFeedbackKind.Info
                message: area.controller.message
            }
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: {
                    switch (area.controller.currentTab) {
                    case SettingsViewController.Profiles: return profilePanel;
                    case SettingsViewController.Password: return passwordPanel;
                    default: return identityPanel;
                    }
                }
            }
        }
    }
    Component {
        id: identityPanel
        IdentityPanel { controller: area.controller }
    }
    Component {
        id: profilePanel
        ProfilePanel { controller: area.controller }
    }
    Component {
        id: passwordPanel
        PasswordPanel { controller: area.controller }
    }

    Rectangle {
        objectName: "settingsVersionPill"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: versionText.implicitWidth + 20
        height: versionText.implicitHeight + 10
        radius: height / 2
        color: Qt.alpha(AppTheme.white, 0.06)
        border.width: 1
        border.color: Qt.alpha(AppTheme.white, 0.06)

        AppText {
            id: versionText
            anchors.centerIn: parent
            text: area.controller.versionText
            font.pixelSize: 12
            color: AppTheme.textSecondary
        }
    }
}

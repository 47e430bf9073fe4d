import QtQuick
import QtQuick.Layouts
import Telvora

// The first step: the account's profiles, their quota, the name field that
// adds or renames one, and the way on to the playlist.
OnboardingStepFrame {
    id: step
    required property OnboardingFlowController flow
    // False while a dialog lies over the step.
    property bool tipsShown: true
    signal deleteAsked(var profile)

    iconName: "group"
    title: "Criar perfis"
    subtitle: "Perfis separam historico, favoritos e progresso. Voce pode comecar com um perfil e ajustar depois."

    readonly property color _quotaTone: step.flow.atProfileLimit ? AppTheme.accent : AppTheme.statusSuccess

    // The quota card.
    Rectangle {
        objectName: "profileQuota"
        Layout.fillWidth: true
        implicitHeight: quota.implicitHeight + 28
        radius: 16
        color: Qt.alpha(step._quotaTone, 0.10)
        border.width: 1
        border.color: Qt.alpha(step._quotaTone, 0.32)

        ColumnLayout {
            id: quota
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                AppIcon { name: "group"; size: 20; color: step._quotaTone }
                AppText {
                    Layout.fillWidth: true
                    text: "Perfis da conta"
                    color: step._quotaTone
                    font.weight: Font.Bold
                }
                AppText {
                    objectName: "profileQuotaCount"
                    text: step.flow.quotaText
                    color: step._quotaTone
                    font.weight: Font.Black
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 5
                radius: 2.5
                color: Qt.alpha(step._quotaTone, 0.20)
                Rectangle {
                    width: parent.width * step.flow.quotaProgress
                    height: parent.height
                    radius: parent.radius
                    color: step._quotaTone
                }
            }
            AppText {
                objectName: "profileQuotaLimit"
                Layout.fillWidth: true
                visible: step.flow.atProfileLimit
                text: "Limite atingido. Exclua um perfil para adicionar outro."
                font.pixelSize: 12
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
            }
        }
    }

    Flow {
        objectName: "profileChips"
        Layout.fillWidth: true
        spacing: 10
        visible: step.flow.profileCount > 0

        Repeater {
            model: step.flow.profiles
            OnboardingProfileChip {
                required property var modelData
                profile: modelData
                chosen: modelData.id === step.flow.chosenProfileId
                tipsShown: step.tipsShown
                onPicked: step.flow.chooseProfile(modelData.id)
                onEditRequested: {
                    step.flow.editProfile(modelData.id);
                    nameField.forceActiveFocus();
                }
                onDeleteRequested: step.deleteAsked(modelData)
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        AppTextField {
            id: nameField
            objectName: "profileNameField"
            maximumLength: InputLimits.name
            Layout.fillWidth: true
            label: step.flow.nameFieldLabel
            enabled: step.flow.canSaveProfile
            text: step.flow.nameText
            onTextEdited: step.flow.nameText = text
            onAccepted: {
                if (step.flow.canSaveProfile)
                    step.flow.saveProfile();
            }
        }
        AppButton {
            objectName: "profileSaveButton"
            text: step.flow.saveButtonText
            enabled: step.flow.canSaveProfile
            onClicked: step.flow.saveProfile()
        }
    }

    AppText {
        objectName: "profilesError"
        Layout.fillWidth: true
        visible: step.flow.profilesError.length > 0
        text: step.flow.profilesError
        color: AppTheme.accent
        wrapMode: Text.Wrap
    }

    AppButton {
        objectName: "continueToListButton"
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: "Continuar para lista M3U"
        enabled: !step.flow.busy
        busy: step.flow.busy
        onClicked: step.flow.continueToList()
    }
}

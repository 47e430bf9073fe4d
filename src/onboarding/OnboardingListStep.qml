import QtQuick
import QtQuick.Layouts
import Telvora

// The second step: the playlist link, its check, the import and the job
// followed to its end.
OnboardingStepFrame {
    id: step
    required property OnboardingFlowController flow
    signal finishRequested()

    readonly property ImportController importer: flow.importer
    readonly property bool _failed: step.flow.jobState === "failed"
    readonly property bool _finished: step.flow.jobState === "finished"

    iconName: "playlist_add_check"
    title: "Adicionar sua lista"
    subtitle: "Cole o link completo da sua lista. Primeiro vamos conferir se ela responde; depois o servidor importa tudo em fila."

    AppTextField {
        objectName: "playlistLinkField"
        maximumLength: InputLimits.link
        Layout.fillWidth: true
        label: "Link da lista M3U"
        enabled: !step.flow.running
        text: step.flow.linkText
        onTextEdited: step.flow.linkText = text
        focus: true
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        AppOutlinedButton {
            id: probeButton
            objectName: "probeButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: step.flow.probing ? "" : "Verificar lista"
            enabled: step.flow.canProbe
            onClicked: step.flow.probeList()

            AppSpinner {
                anchors.centerIn: parent
                visible: step.flow.probing
                size: 18
            }
        }
        AppButton {
            objectName: "importButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "Importar catalogo"
            enabled: step.flow.canImport
            onClicked: step.flow.importList()
        }
    }

    OnboardingStatusBox {
        objectName: "probeResultCard"
        Layout.fillWidth: true
        visible: step.flow.hasProbeResult && !step.flow.jobShown
        readonly property bool ok: step.flow.hasProbeResult && step.flow.probeResult.ok
        tone: ok ? AppTheme.statusSuccess : AppTheme.accent
        iconName: ok ? "check_circle" : "warning_amber"
        title: step.flow.hasProbeResult ? step.flow.probeResult.title : ""
        text: step.flow.probeCardText
    }

    AppText {
        objectName: "listError"
        Layout.fillWidth: true
        visible: step.flow.listError.length > 0
        text: step.flow.listError
        color: AppTheme.accent
        wrapMode: Text.Wrap
    }

    // The import status card.
    Rectangle {
        objectName: "importStatusCard"
        Layout.fillWidth: true
        visible: step.importer.hasJob
        implicitHeight: statusColumn.implicitHeight + 32
        radius: 16
        color: AppTheme.frost
        border.width: 1
        border.color: Qt.alpha(step._failed ? AppTheme.accent : AppTheme.statusLoading, 0.28)

        ColumnLayout {
            id: statusColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8

            AppText {
                objectName: "importStatusTitle"
                Layout.fillWidth: true
                text: step.importer.feedback
                font.weight: Font.Black
                wrapMode: Text.Wrap
            }
            Repeater {
                model: step.flow.statusRows
                RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 0
                    AppText {
                        Layout.preferredWidth: 150
                        text: modelData.label
                        color: AppTheme.textSecondary
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: modelData.value
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    // The retry box of a failed job.
    Rectangle {
        objectName: "retryImportBox"
        Layout.fillWidth: true
        visible: step._failed
        implicitHeight: retryColumn.implicitHeight + 32
        radius: 16
        color: Qt.alpha(AppTheme.accent, 0.10)
        border.width: 1
        border.color: Qt.alpha(AppTheme.accent, 0.34)

        ColumnLayout {
            id: retryColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8

            AppText {
                Layout.fillWidth: true
                text: "Nao conseguimos concluir desta vez."
                font.weight: Font.Black
                wrapMode: Text.Wrap
            }
            AppText {
                Layout.fillWidth: true
                text: "A lista foi reconhecida, mas o servidor interrompeu a importacao. Isso pode ser temporario; tentar novamente costuma resolver."
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
            }
            AppButton {
                objectName: "retryImportButton"
                text: "Tentar novamente"
                enabled: !step.importer.busy
                onClicked: step.flow.importList()
            }
        }
    }

    AppButton {
        objectName: "finishOnboardingButton"
        Layout.fillWidth: true
        visible: step._finished
        text: "Entrar no Telvora 2.0"
        onClicked: step.finishRequested()
    }
}

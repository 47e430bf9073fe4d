import QtQuick
import QtQuick.Layouts
import Telvora

// The playlist import over the home, for now a stand-in: it names its mode
// ("manual" or "onboardingRecovery") and the job it shows, and offers the
// home's callbacks by hand: closing (hiding a recovery), and for a recovery,
// its job moving on and finishing. Escape closes it.
FocusScope {
    id: overlay
    property string mode: "manual"
    property var session: null
    property var initialJob // ImportJobModel, for a recovery
    signal closeRequested()
    signal finished(var job)
    signal jobUpdated(var job)

    readonly property bool recovery: mode === "onboardingRecovery"

    Keys.onEscapePressed: (event) => {
        overlay.closeRequested();
        event.accepted = true;
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(AppTheme.black, 0.62)
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 56, 560)
        height: column.implicitHeight + 56
        radius: 22
        color: Qt.alpha(AppTheme.panel, 0.96)
        border.width: 1
        border.color: Qt.alpha(AppTheme.white, 0.08)

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 10

            AppText {
                objectName: "importOverlayTitle"
                Layout.alignment: Qt.AlignHCenter
                text: overlay.recovery ? "Importacao interrompida" : "Importar M3U"
                font.pixelSize: 26
                font.weight: Font.Black
            }
            AppText {
                objectName: "importOverlayMode"
                Layout.alignment: Qt.AlignHCenter
                color: AppTheme.textSecondary
                text: "Modo: " + overlay.mode
            }
            AppText {
                objectName: "importOverlayJob"
                Layout.alignment: Qt.AlignHCenter
                visible: overlay.recovery
                color: AppTheme.textSecondary
                text: overlay.initialJob ? "Job " + overlay.initialJob.id + ": " + overlay.initialJob.status : "Sem job"
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                spacing: 12

                AppOutlinedButton {
                    objectName: "importOverlayClose"
                    text: "Fechar"
                    onClicked: overlay.closeRequested()
                }
                AppOutlinedButton {
                    objectName: "importOverlayFinish"
                    visible: overlay.recovery && overlay.initialJob !== undefined
                    text: "Concluir"
                    onClicked: overlay.finished(overlay.initialJob)
                }
            }
        }
    }
}

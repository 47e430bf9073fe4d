import QtQuick
import QtQuick.Layouts
import Telvora

// The update dialog layer, filling the stack it lies in: what lies under it
// blurred and dimmed, and a card with the manifest, the download's progress
// or failure and the buttons. The download itself is C++'s
// (VersionUpdatePanelController); this only draws and forwards.
FocusScope {
    id: panel
    objectName: "versionUpdatePanel"

    required property var manifest
    required property bool critical
    // "Depois" is offered (not on the blocking panel).
    property bool hasLater: false
    // What the panel blurs: the content under it.
    property Item backdropSource: null

    signal later()

    readonly property alias controller: logic

    VersionUpdatePanelController {
        id: logic
        objectName: "versionUpdatePanelController"
        manifest: panel.manifest
        critical: panel.critical
    }

    BackdropBlur {
        anchors.fill: parent
        sourceItem: panel.backdropSource
        sigma: 20
        visible: panel.backdropSource !== null
    }
    Rectangle {
        anchors.fill: parent
        color: AppTheme.shade
    }
    // The home (or page) underneath gets no pointer input while it is covered.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Item {
        id: box
        anchors.centerIn: parent
        width: Math.min(VersionUpdateMeasures.panelCardMaxWidth,
                        panel.width - 2 * VersionUpdateMeasures.cardMargin)
        height: column.implicitHeight + 2 * VersionUpdateMeasures.cardPadding

        AppShadow {
            anchors.fill: parent
            radius: VersionUpdateMeasures.cardRadius
            blur: 34
            offsetY: 18
            color: AppTheme.shadeLight
        }
        Rectangle {
            objectName: "versionUpdatePanelCard"
            anchors.fill: parent
            radius: VersionUpdateMeasures.cardRadius
            color: Qt.alpha(AppTheme.panel, 0.94)
            border.width: 1
            border.color: AppTheme.frostStrong
        }

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: VersionUpdateMeasures.cardPadding
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 18
                Rectangle {
                    Layout.preferredWidth: 54
                    Layout.preferredHeight: 54
                    Layout.alignment: Qt.AlignTop
                    radius: 16
                    color: Qt.alpha(AppTheme.accent, 0.16)
                    AppIcon {
                        anchors.centerIn: parent
                        name: panel.critical ? "system_update" : "new_releases"
                        size: 30
                        color: AppTheme.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    AppText {
                        objectName: "versionUpdatePanelTitle"
                        Layout.fillWidth: true
                        text: logic.title
                        font.pixelSize: 28
                        font.weight: Font.Black
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        objectName: "versionUpdatePanelVersions"
                        Layout.fillWidth: true
                        text: logic.versionLine
                        color: AppTheme.textSecondary
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                }
            }

            AppText {
                objectName: "versionUpdatePanelMessage"
                Layout.fillWidth: true
                Layout.topMargin: 20
                text: logic.message
                color: AppTheme.textSecondary
                lineHeight: 1.42
                wrapMode: Text.Wrap
            }

            VersionUpdateProgressBar {
                objectName: "versionUpdateProgress"
                Layout.fillWidth: true
                Layout.topMargin: 24
                visible: logic.downloading
                known: logic.progressKnown
                value: logic.progress
            }
            AppText {
                objectName: "versionUpdateProgressText"
                Layout.fillWidth: true
                Layout.topMargin: 10
                visible: logic.downloading
                text: "Baixando e validando instalador..."
                color: AppTheme.textSecondary
            }

            AppText {
                objectName: "versionUpdateError"
                Layout.fillWidth: true
                Layout.topMargin: 18
                visible: logic.error.length > 0
                text: logic.error
                color: AppTheme.error
                wrapMode: Text.Wrap
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 28
                spacing: 12
                AppButton {
                    objectName: "versionUpdateDownloadButton"
                    Layout.fillWidth: true
                    text: "Atualizar agora"
                    iconName: "download"
                    enabled: !logic.downloading
                    onClicked: logic.downloadAndInstall()
                }
                AppOutlinedButton {
                    objectName: "versionUpdateLaterButton"
                    visible: !panel.critical && panel.hasLater
                    text: "Depois"
                    iconName: "schedule"
                    enabled: !logic.downloading
                    onClicked: panel.later()
                }
                AppOutlinedButton {
                    objectName: "versionUpdateQuitButton"
                    visible: panel.critical
                    text: "Sair"
                    iconName: "close"
                    enabled: !logic.downloading
                    onClicked: logic.quit()
                }
            }
        }
    }
}

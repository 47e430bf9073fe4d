import QtQuick
import Telvora

// The side panel: quality, cast or diagnostics, in a box 360 px wide along
// the right edge (76 px from the top, 112 px from the bottom).
Item {
    id: panel
    required property PlayerScreenController controller
    readonly property PlayerSessionController session: controller.session
    readonly property int which: session.panel

    visible: which !== PlayerPanel.None

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.alpha(AppTheme.panel, 0.88)
        border.width: 1
        border.color: AppTheme.hairline
    }
    // Presses inside the panel stay with it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Item {
        anchors.fill: parent
        anchors.margins: 16
        clip: true

        PanelSection {
            objectName: "qualityPanel"
            visible: panel.which === PlayerPanel.Quality
            width: parent.width
            title: "Qualidade"

            Repeater {
                model: ["Auto", "360p", "720p", "1080p", "4K"]
                PanelTile {
                    required property string modelData
                    objectName: "qualityTile_" + modelData
                    label: modelData
                    selected: modelData === "Auto"
                    onActivated: panel.controller.chooseQuality(modelData)
                }
            }
        }

        PanelSection {
            objectName: "castPanel"
            visible: panel.which === PlayerPanel.Cast
            width: parent.width
            title: "Cast"
            closable: true
            onCloseRequested: panel.controller.closePanel()

            CastScanTile {
                objectName: "castScanTile"
                scanning: panel.session.castScanning
                onActivated: panel.controller.cast.scan()
            }
            AppText {
                objectName: "castEmptyText"
                visible: panel.controller.cast.tiles.length === 0 && !panel.session.castScanning
                topPadding: 12
                text: "Nenhum dispositivo encontrado ainda."
                color: AppTheme.textSecondary
            }
            Repeater {
                model: panel.controller.cast.tiles
                Item {
                    required property var modelData
                    width: parent ? parent.width : 0
                    height: deviceTile.height + 10
                    CastDeviceTile {
                        id: deviceTile
                        objectName: "castDeviceTile_" + parent.modelData.id
                        y: 10
                        device: parent.modelData
                        onConnectRequested: panel.controller.cast.start(device.id)
                        onDisconnectRequested: panel.controller.cast.stop()
                    }
                }
            }
        }

        PanelSection {
            objectName: "diagnosticPanel"
            visible: panel.which === PlayerPanel.Diagnostic
            width: parent.width
            title: "Diagnostico"
            closable: true
            onCloseRequested: panel.controller.closePanel()

            Repeater {
                model: panel.which === PlayerPanel.Diagnostic ? panel.controller.diagnosticLines : []
                Item {
                    id: entry
                    required property var modelData
                    width: parent ? parent.width : 0
                    height: modelData.kind === "line" ? 24 : modelData.kind === "divider" ? 13 : 26

                    DiagnosticLine {
                        visible: entry.modelData.kind === "line"
                        label: entry.modelData.label || ""
                        value: entry.modelData.value || ""
                    }
                    Rectangle {
                        visible: entry.modelData.kind === "divider"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: AppTheme.frostStrong
                    }
                    AppText {
                        visible: entry.modelData.kind === "group"
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        text: entry.modelData.label || ""
                        font.pixelSize: 13
                        font.weight: Font.Black
                    }
                }
            }
        }
    }
}

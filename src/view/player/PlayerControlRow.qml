import QtQuick
import QtQuick.Controls
import Telvora

// The row under the seek bar, 68 px: the seeks and the play button in the
// centre, the volume on the left, speed, quality, cast, diagnostics and full
// screen on the right.
Item {
    id: row
    required property PlayerScreenController controller
    readonly property PlayerSessionController session: controller.session

    implicitHeight: 68

    Row {
        objectName: "centreControls"
        anchors.centerIn: parent
        spacing: 0

        IconControl {
            objectName: "seekBack30Button"
            anchors.verticalCenter: parent.verticalCenter
            tooltip: "-30s"
            iconName: "keyboard_double_arrow_left"
            onActivated: row.controller.seekRelative(-30)
        }
        IconControl {
            objectName: "seekBack10Button"
            anchors.verticalCenter: parent.verticalCenter
            tooltip: "-10s"
            iconName: "replay_10"
            onActivated: row.controller.seekRelative(-10)
        }
        Item {
            width: 64 + 24
            height: 64
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                id: playFace
                anchors.centerIn: parent
                width: 64
                height: 64
                radius: 32
                color: playTap.pressed ? Qt.darker(AppTheme.accent, 1.15) : AppTheme.accent
            }
            AppIcon {
                anchors.centerIn: playFace
                name: row.session.playing ? "pause" : "play_arrow"
                size: 36
                color: AppTheme.white
            }
            MouseArea {
                id: playTap
                objectName: "playButton"
                anchors.fill: playFace
                hoverEnabled: true
                onClicked: row.controller.togglePlay()
            }
            ToolTip {
                visible: playTap.containsMouse
                delay: 500
                text: row.session.playing ? "Pausar" : "Reproduzir"
            }
        }
        IconControl {
            objectName: "seekForward10Button"
            anchors.verticalCenter: parent.verticalCenter
            tooltip: "+10s"
            iconName: "forward_10"
            onActivated: row.controller.seekRelative(10)
        }
        IconControl {
            objectName: "seekForward30Button"
            anchors.verticalCenter: parent.verticalCenter
            tooltip: "+30s"
            iconName: "keyboard_double_arrow_right"
            onActivated: row.controller.seekRelative(30)
        }
    }

    VolumeHoverControl {
        objectName: "volumeControl"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        volume: row.session.volume
        muted: row.controller.shownMuted
        onMuteToggled: row.controller.toggleMute()
        onVolumeMoved: (volume) => row.controller.setVolume(volume)
    }

    Row {
        objectName: "rightControls"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        TextControl {
            objectName: "speedButton"
            anchors.verticalCenter: parent.verticalCenter
            label: row.controller.speedLabel
            tooltip: "Velocidade"
            onActivated: row.controller.cycleSpeed()
        }
        TextControl {
            objectName: "qualityButton"
            anchors.verticalCenter: parent.verticalCenter
            label: "Auto"
            tooltip: "Qualidade"
            onActivated: row.controller.togglePanel(PlayerPanel.Quality)
        }
        IconControl {
            objectName: "castButton"
            anchors.verticalCenter: parent.verticalCenter
            tooltip: "Cast"
            iconName: "cast"
            onActivated: row.controller.cast.openPanel()
        }
        IconControl {
            objectName: "diagnosticButton"
            anchors.verticalCenter: parent.verticalCenter
            tooltip: "Diagnostico"
            iconName: "monitor_heart"
            onActivated: row.controller.togglePanel(PlayerPanel.Diagnostic)
        }
        IconControl {
            objectName: "fullscreenButton"
            anchors.verticalCenter: parent.verticalCenter
            tooltip: "Fullscreen"
            iconName: row.session.fullscreen ? "fullscreen_exit" : "fullscreen"
            onActivated: row.controller.toggleFullscreen()
        }
    }
}

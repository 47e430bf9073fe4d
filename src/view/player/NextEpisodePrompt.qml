import QtQuick
import QtQuick.Controls
import Telvora

// The next-episode card: "Proximo episodio", the episode's label with the
// countdown, its title and a countdown bar; cancel stops the autoplay, play
// starts the next episode now (and holds the keyboard focus when the card
// appears, so Enter or Space plays it).
Item {
    id: card
    required property NextEpisodeController controller
    property alias playButton: play

    width: 360
    implicitHeight: content.implicitHeight + 28

    AppShadow {
        anchors.fill: parent
        radius: 18
        offsetY: 14
        blur: 26
        color: Qt.alpha(AppTheme.black, 0.34)
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Qt.alpha(AppTheme.panel, 0.92)
        border.width: 1
        border.color: Qt.alpha(AppTheme.white, 0.14)
    }
    Column {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 0

        Row {
            width: parent.width
            height: 42
            spacing: 0

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 38
                height: 38
                radius: 12
                color: Qt.alpha(AppTheme.accent, 0.16)
                AppIcon {
                    anchors.centerIn: parent
                    name: "skip_next"
                    size: 22
                    color: AppTheme.accent
                }
            }
            Item { width: 12; height: 1 }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 38 - 12 - 38 - 8 - 42 - 8
                spacing: 3
                AppText {
                    width: parent.width
                    text: "Proximo episodio"
                    font.pixelSize: 14
                    font.weight: Font.Black
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    objectName: "nextEpisodeLine"
                    width: parent.width
                    text: card.controller.line
                    font.pixelSize: 12
                    color: AppTheme.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Item { width: 8; height: 1 }
            Item {
                objectName: "nextEpisodeCancel"
                anchors.verticalCenter: parent.verticalCenter
                width: 38
                height: 38
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Qt.alpha(AppTheme.white, cancelTap.containsMouse ? 0.08 : 0)
                    border.width: 1
                    border.color: Qt.alpha(AppTheme.white, 0.3)
                }
                AppIcon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 20
                }
                MouseArea {
                    id: cancelTap
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: card.controller.dismiss()
                }
                ToolTip.visible: cancelTap.containsMouse
                ToolTip.delay: 500
                ToolTip.text: "Cancelar autoplay"
            }
            Item { width: 8; height: 1 }
            Item {
                id: play
                objectName: "nextEpisodePlay"
                anchors.verticalCenter: parent.verticalCenter
                width: 42
                height: 42
                activeFocusOnTab: true
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        card.controller.playNow();
                        event.accepted = true;
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: playTap.pressed ? Qt.darker(AppTheme.accent, 1.15) : AppTheme.accent
                    border.width: play.activeFocus ? 2 : 0
                    border.color: Qt.alpha(AppTheme.white, 0.7)
                }
                AppIcon {
                    anchors.centerIn: parent
                    name: "skip_next"
                    size: 22
                    color: AppTheme.white
                }
                MouseArea {
                    id: playTap
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: card.controller.playNow()
                }
                ToolTip.visible: playTap.containsMouse
                ToolTip.delay: 500
                ToolTip.text: "Tocar proximo episodio"
            }
        }
        Item { width: 1; height: 12 }
        AppText {
            objectName: "nextEpisodeTitle"
            width: parent.width
            text: card.controller.title
            font.pixelSize: 13
            font.weight: Font.ExtraBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item { width: 1; height: 10 }
        Rectangle {
            width: parent.width
            height: 5
            radius: 2.5
            color: AppTheme.hairline
            Rectangle {
                objectName: "nextEpisodeBar"
                width: parent.width * card.controller.progress
                height: parent.height
                radius: 2.5
                color: AppTheme.accent
            }
        }
    }
}

import QtQuick
import Telvora

// The player's title bar, 58 px: a drag area holding "Voltar", the title and
// the episode line, then minimise, maximise / restore and close (which
// leaves the player, not the program).
Item {
    id: bar
    required property var controller
    readonly property var session: controller.session

    implicitHeight: 58

    WindowDragArea {
        objectName: "titleDragArea"
        anchors.left: parent.left
        anchors.right: buttons.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            IconControl {
                objectName: "backButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                iconSize: 22
                iconName: "arrow_back"
                tooltip: "Voltar"
                onActivated: bar.controller.closePlayer()
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 50
                height: 40
                spacing: 4

                AppText {
                    objectName: "playerTitle"
                    width: parent.width
                    text: bar.controller.itemTitle
                    font.pixelSize: 16
                    font.weight: Font.Black
                    lineHeight: 1.0
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    objectName: "playerSubtitle"
                    width: parent.width
                    text: bar.controller.displayTitle
                    font.pixelSize: 11
                    color: AppTheme.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter

        IconControl {
            objectName: "minimizeButton"
            width: 40
            height: 40
            iconSize: 20
            iconName: "remove"
            tooltip: "Minimizar"
            onActivated: bar.controller.minimize()
        }
        IconControl {
            objectName: "maximizeButton"
            width: 40
            height: 40
            iconSize: 20
            iconName: bar.session.maximized ? "filter_none" : "crop_square"
            tooltip: bar.session.maximized ? "Restaurar" : "Maximizar"
            onActivated: bar.controller.toggleMaximize()
        }
        IconControl {
            objectName: "closeButton"
            width: 40
            height: 40
            iconSize: 20
            iconName: "close"
            tooltip: "Fechar"
            onActivated: bar.controller.closePlayer()
        }
    }
}

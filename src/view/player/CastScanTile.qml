import QtQuick
import Telvora

// The cast panel's scan tile: "Procurar dispositivos" (or "Procurando..."
// with a spinner while a scan runs, when it cannot be tapped).
Item {
    id: tile
    property bool scanning: false
    signal activated()

    width: parent ? parent.width : 0
    height: 66

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.alpha(AppTheme.white, tap.containsMouse && !tile.scanning ? 0.09 : 0.06)
    }
    Rectangle {
        id: badge
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 42
        height: 42
        radius: 10
        color: AppTheme.accentTint

        AppSpinner {
            anchors.centerIn: parent
            visible: tile.scanning
            size: 18
            color: AppTheme.accent
        }
        AppIcon {
            anchors.centerIn: parent
            visible: !tile.scanning
            name: "travel_explore"
            size: 24
            color: AppTheme.accent
        }
    }
    Column {
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: refresh.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        AppText {
            objectName: "castScanText"
            width: parent.width
            text: tile.scanning ? "Procurando..." : "Procurar dispositivos"
            font.weight: Font.Black
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            text: "Chromecast, LG e Samsung"
            font.pixelSize: 12
            color: AppTheme.textSecondary
            elide: Text.ElideRight
        }
    }
    AppIcon {
        id: refresh
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: !tile.scanning
        width: visible ? size : 0
        name: "refresh"
        size: 22
        color: AppTheme.textSecondary
    }
    MouseArea {
        id: tap
        objectName: "castScanTap"
        anchors.fill: parent
        enabled: !tile.scanning
        hoverEnabled: true
        onClicked: tile.activated()
    }
}

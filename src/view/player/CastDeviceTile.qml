import QtQuick
import QtQuick.Controls
import Telvora

// One receiver of the cast panel: its icon (a spinner while connecting or
// disconnecting), its name, its status line and address. Highlighted in the
// accent colour while active, connecting or disconnecting; the active one
// carries a small "Desconectar" badge.
Item {
    id: tile
    required property var device // {id, name, address, brand, icon, active, connecting, disconnecting, busy}
    signal connectRequested()
    signal disconnectRequested()

    readonly property bool pending: device.connecting || device.disconnecting
    readonly property bool highlighted: device.active || pending

    width: parent ? parent.width : 0
    height: 72

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: tile.highlighted ? Qt.alpha(AppTheme.accent, 0.12) : Qt.alpha(AppTheme.white, 0.055)
        border.width: 1
        border.color: tile.highlighted ? AppTheme.accent : AppTheme.hairline
    }
    MouseArea {
        objectName: "castDeviceTap"
        anchors.fill: parent
        enabled: !tile.device.active && !tile.device.busy
        hoverEnabled: true
        onClicked: tile.connectRequested()
    }
    Rectangle {
        id: square
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        radius: 10
        color: Qt.alpha(AppTheme.black, 0.30)
        border.width: 1
        border.color: AppTheme.hairline

        AppSpinner {
            anchors.centerIn: parent
            visible: tile.pending
            size: 22
            color: AppTheme.accent
        }
        AppIcon {
            anchors.centerIn: parent
            visible: !tile.pending
            name: tile.device.icon
            size: 30
            color: tile.highlighted ? AppTheme.accent : AppTheme.white
        }
        Rectangle {
            objectName: "castDisconnectBadge"
            visible: tile.device.active && !tile.pending
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: -6
            anchors.topMargin: -6
            width: 20
            height: 20
            radius: 10
            color: AppTheme.accent

            AppIcon {
                anchors.centerIn: parent
                name: "close"
                size: 14
                color: AppTheme.white
            }
            MouseArea {
                id: badgeTap
                objectName: "castDisconnectTap"
                anchors.fill: parent
                enabled: !tile.device.busy
                hoverEnabled: true
                onClicked: tile.disconnectRequested()
            }
            ToolTip.visible: badgeTap.containsMouse
            ToolTip.delay: 500
            ToolTip.text: "Desconectar"
        }
    }
    Column {
        anchors.left: square.right
        anchors.leftMargin: 12
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Row {
            width: parent.width
            spacing: 6
            AppText {
                width: Math.min(implicitWidth, parent.width - (check.visible ? check.width + 6 : 0))
                text: tile.device.name
                font.weight: Font.Black
                elide: Text.ElideRight
            }
            AppIcon {
                id: check
                visible: tile.device.active
                name: "check_circle"
                size: 16
                color: AppTheme.accent
            }
        }
        AppText {
            objectName: "castDeviceStatus"
            text: tile.device.connecting ? "Conectando..."
                : tile.device.disconnecting ? "Desconectando..."
                : tile.device.active ? "Transmitindo agora"
                : tile.device.brand
            font.pixelSize: 12
            color: tile.highlighted ? AppTheme.accent : AppTheme.textSecondary
            font.weight: tile.highlighted ? Font.ExtraBold : Font.Medium
        }
        AppText {
            text: tile.device.address
            font.pixelSize: 11
            color: AppTheme.textSecondary
        }
    }
    AppIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: !tile.highlighted
        width: visible ? size : 0
        name: "chevron_right"
        size: 22
        color: AppTheme.textSecondary
    }
}

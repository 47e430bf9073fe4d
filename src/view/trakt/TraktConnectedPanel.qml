import QtQuick
import QtQuick.Layouts
import Telvora

// A linked profile: the Trakt user with "Desconectar", then the import of
// the watched history, the review of what Trakt lacks and, while it is open
// and has rows, the review's page.
ColumnLayout {
    id: panel
    objectName: "traktConnectedPanel"
    required property TraktViewController controller

    spacing: 18

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        AppIcon {
            name: "verified"
            size: 24
            color: AppTheme.noticeSuccess
        }
        AppText {
            objectName: "traktUsername"
            Layout.fillWidth: true
            text: "@" + panel.controller.username
            font.pixelSize: 18
            font.weight: Font.Black
            elide: Text.ElideRight
        }
        AppOutlinedButton {
            objectName: "traktDisconnectButton"
            text: "Desconectar"
            iconName: "link_off"
            enabled: !panel.controller.busy
            onClicked: panel.controller.disconnect()
        }
    }
    TraktImportHistoryPanel {
        Layout.fillWidth: true
        controller: panel.controller
    }
    TraktExportIntentPanel {
        Layout.fillWidth: true
        controller: panel.controller.review
    }
    TraktReconciliationGrid {
        Layout.fillWidth: true
        visible: panel.controller.review.gridShown
        controller: panel.controller.review
    }
}

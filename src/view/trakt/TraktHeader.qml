import QtQuick
import QtQuick.Layouts
import Telvora

// The Trakt header: "Voltar", the accent tile with the Trakt logo (the hub
// icon when the picture cannot be loaded), the title "Trakt" over its line,
// and "Atualizar" at the end.
RowLayout {
    id: header
    signal back()
    signal refresh()

    spacing: 16

    AccountCircleButton {
        objectName: "traktBackButton"
        iconName: "arrow_back"
        tooltip: "Voltar"
        onPressed: header.back()
    }
    AccountOverlayHeading {
        Layout.fillWidth: true
        tileRadius: 18
        title: "Trakt"
        subtitle: "Sincronize assistidos e revise o que falta enviar."

        tileContent: Item {
            anchors.fill: parent

            Image {
                id: logo
                objectName: "traktLogo"
                anchors.fill: parent
                anchors.margins: 11
                source: "icone_trakt.png"
                sourceSize: Qt.size(96, 96)
                fillMode: Image.PreserveAspectFit
                smooth: true
                visible: status === Image.Ready
            }
            AppIcon {
                objectName: "traktLogoFallback"
                anchors.centerIn: parent
                visible: logo.status === Image.Error || logo.status === Image.Null
                name: "hub"
                size: 30
                color: AppTheme.accent
            }
        }
    }
    AccountCircleButton {
        objectName: "traktRefreshButton"
        iconName: "refresh"
        tooltip: "Atualizar"
        onPressed: header.refresh()
    }
}

import QtQuick
import QtQuick.Layouts
import Telvora

// The account menu's panel: the account's actions on the left and its
// profiles (with the sign-out) on the right. Every entry closes the menu
// first; the home and the menu's controller do the rest.
Item {
    id: panel
    required property HomeScreenController screen
    required property ProfileMenuController menu

    implicitWidth: 470
    implicitHeight: body.implicitHeight + 40

    AppShadow {
        anchors.fill: parent
        radius: 12
        offsetY: 12
        blur: 24
        color: Qt.alpha(AppTheme.black, 0.40)
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.alpha(AppTheme.pageBackground, 0.96)
        border.width: 1
        border.color: AppTheme.hairline
    }

    RowLayout {
        id: body
        x: 24
        y: 20
        width: parent.width - 48
        spacing: 0

        AccountActionsColumn {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
        }
        Item { Layout.preferredWidth: 24 }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.preferredHeight: 206
            Layout.alignment: Qt.AlignTop
            color: AppTheme.frostStrong
        }
        Item { Layout.preferredWidth: 24 }
        ProfileSwitchColumn {
            Layout.preferredWidth: 200
            Layout.alignment: Qt.AlignTop
        }
    }

    component AccountActionsColumn: Column {
        spacing: 0
        AccountMenuTitle { text: "SUA CONTA" }
        Item { width: 1; height: 18 }
        AccountMenuAction {
            objectName: "menuSettings"
            width: parent.width
            iconName: "settings"
            label: "Configuracoes"
            onPressed: { panel.menu.closeNow(); panel.screen.openAccountOverlay(HomeScreenController.Settings); }
        }
        AccountMenuAction {
            objectName: "menuTrakt"
            width: parent.width
            iconName: "hub"
            label: "Trakt"
            onPressed: { panel.menu.closeNow(); panel.screen.openAccountOverlay(HomeScreenController.Trakt); }
        }
        AccountMenuAction {
            objectName: "menuHistory"
            width: parent.width
            iconName: "history"
            label: "Historico"
            onPressed: { panel.menu.closeNow(); panel.screen.openAccountOverlay(HomeScreenController.History); }
        }
        AccountMenuAction {
            objectName: "menuFavorites"
            width: parent.width
            iconName: "star"
            label: "Favoritos"
            onPressed: { panel.menu.closeNow(); panel.screen.openAccountOverlay(HomeScreenController.Favorites); }
        }
        AccountMenuAction {
            objectName: "menuImport"
            width: parent.width
            iconName: "cloud_upload"
            label: "Importar M3U"
            onPressed: { panel.menu.closeNow(); panel.screen.showManualImportOverlay(); }
        }
    }

    component ProfileSwitchColumn: Column {
        spacing: 0
        AccountMenuTitle { text: "PERFIS" }
        Item { width: 1; height: 18 }
        Repeater {
            model: panel.screen.session ? panel.screen.session.profiles : []
            delegate: Column {
                required property var modelData
                required property int index
                width: parent.width
                ProfileSwitchTile {
                    objectName: "profileTile_" + index
                    width: parent.width
                    profile: modelData
                    selected: panel.menu.selectedProfileId === modelData.id
                    switching: panel.menu.switchingProfileId === modelData.id
                    onPressed: panel.menu.selectProfile(modelData)
                }
                Item { width: 1; height: 8 }
            }
        }
        Item { width: 1; height: 8 }
        AccountMenuAction {
            objectName: "menuSignOut"
            width: parent.width
            iconName: "logout"
            label: "Sair"
            danger: true
            onPressed: panel.menu.signOut()
        }
    }
}

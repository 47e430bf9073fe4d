import QtQuick
import Telvora

// The settings tabs in their order: "Dados da conta", "Perfis", "Senha". A
// tap makes a tab current (nothing reloads). Wide, a column of full-width
// buttons 8 px apart with the hint at the bottom; `compact`, a row of
// buttons 10 px apart that scrolls sideways when it does not fit.
Item {
    id: navigation
    required property SettingsViewController controller
    property bool compact: false

    readonly property var _tabs: [
        { tab: SettingsViewController.Identity, label: "Dados da conta", icon: "account_circle", name: "settingsTabIdentity" },
        { tab: SettingsViewController.Profiles, label: "Perfis", icon: "switch_account", name: "settingsTabProfiles" },
        { tab: SettingsViewController.Password, label: "Senha", icon: "lock", name: "settingsTabPassword" }
    ]

    implicitHeight: entries.implicitHeight

    Flickable {
        objectName: "settingsTabStrip"
        width: navigation.width
        height: entries.implicitHeight
        contentWidth: navigation.compact ? entries.implicitWidth : width
        interactive: navigation.compact && contentWidth > width
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: navigation.compact

        Grid {
            id: entries
            rows: navigation.compact ? 1 : navigation._tabs.length
            columnSpacing: 10
            rowSpacing: 8

            Repeater {
                model: navigation._tabs
                delegate: SettingsTabButton {
                    required property var modelData
                    objectName: modelData.name
                    width: navigation.compact ? implicitWidth : navigation.width
                    compact: navigation.compact
                    iconName: modelData.icon
                    label: modelData.label
                    current: navigation.controller.currentTab === modelData.tab
                    onClicked: navigation.controller.selectTab(modelData.tab)
                }
            }
        }
    }
    SettingsHint {
        visible: !navigation.compact
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}

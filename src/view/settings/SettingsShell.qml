import QtQuick
import Telvora

// The settings panel in the profile overlays' frame (at most 1040 px wide,
// black at 40 % over the blurred home): the header, then the tab area. Below
// 760 px of tab area the navigation is a row above the content, from there
// on a 240 px column beside it.
AccountOverlayFrame {
    id: shell
    required property SettingsViewController controller

    maxPanelWidth: 1040
    scrimOpacity: 0.40

    header: SettingsHeader {
        width: parent ? parent.width : 0
        onBack: shell.controller.closeSettings()
        onRefresh: shell.controller.reload()
    }

    Item {
        id: tabArea
        objectName: "settingsTabArea"
        anchors.fill: parent

        readonly property bool wide: width >= shell.controller.wideLayoutMinWidth

        SettingsNavigation {
            id: navigation
            width: tabArea.wide ? 240 : tabArea.width
            height: tabArea.wide ? tabArea.height : implicitHeight
            compact: !tabArea.wide
            controller: shell.controller
        }
        SettingsContentArea {
            x: tabArea.wide ? navigation.width + 22 : 0
            y: tabArea.wide ? 0 : navigation.height + 16
            width: tabArea.width - x
            height: Math.max(0, tabArea.height - y)
            controller: shell.controller
        }
    }
}

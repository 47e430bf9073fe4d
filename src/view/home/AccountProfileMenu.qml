import QtQuick
import QtQuick.Window
import Telvora

// The account menu of the home's title bar: the selected profile's avatar and
// name; the pointer over them opens the panel under them, which closes
// 160 ms after the pointer has left both (ProfileMenuController decides).
Item {
    id: trigger
    required property HomeScreenController screen
    readonly property alias controller: menu
    readonly property bool panelOpen: panel.visible
    // The name's own width, the width it is given (it elides beyond), and
    // what the trigger takes besides it.
    readonly property real labelImplicitWidth: label.implicitWidth
    property real labelWidth: label.implicitWidth
    readonly property real fixedWidth: avatar.width + row.spacing + 10

    implicitWidth: row.implicitWidth + 10
    implicitHeight: 40

    ProfileMenuController {
        id: menu
        objectName: "profileMenuController"
        session: trigger.screen.session
        navigator: trigger.Navigator.navigator
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        TopProfileAvatar {
            id: avatar
            objectName: "topProfileAvatar"
            anchors.verticalCenter: parent.verticalCenter
            profile: trigger.screen.session && trigger.screen.session.hasSelectedProfile
                     ? trigger.screen.session.selectedProfile : null
        }
        AppText {
            id: label
            objectName: "profileMenuLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: trigger.labelWidth
            visible: width > 0
            text: trigger.screen.profileMenuLabel
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    HoverHandler {
        onHoveredChanged: menu.setTriggerHovered(hovered)
    }

    // The panel floats over the window's whole content, anchored under the
    // trigger; it goes with the trigger.
    AccountMenuPanel {
        id: panel
        objectName: "profileMenuPanel"
        parent: trigger.Window.window ? trigger.Window.window.contentItem : trigger
        z: 1000
        visible: menu.open && trigger.visible
        screen: trigger.screen
        menu: menu

        // Its top left 412 px to the left of the trigger's and 42 px below it.
        function place() {
            if (!panel.parent)
                return;
            const anchor = trigger.mapToItem(panel.parent, 0, 0);
            panel.x = anchor.x - 412;
            panel.y = anchor.y + 42;
        }
        onVisibleChanged: if (visible) place()

        HoverHandler {
            onHoveredChanged: menu.setPanelHovered(hovered)
        }
    }
}

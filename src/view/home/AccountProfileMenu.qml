import QtQuick
import QtQuick.Controls
import Telvora

// The account menu of the home's title bar: the selected profile's avatar and
// name; the pointer over them opens the panel under them, which closes
// 160 ms after the pointer has left both (ProfileMenuController decides).
Item {
    id: trigger
    required property HomeScreenController screen
    readonly property alias controller: menu
    readonly property alias panelOpen: popup.opened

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
            objectName: "topProfileAvatar"
            anchors.verticalCenter: parent.verticalCenter
            profile: trigger.screen.session && trigger.screen.session.hasSelectedProfile
                     ? trigger.screen.session.selectedProfile : null
        }
        AppText {
            objectName: "profileMenuLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: trigger.screen.profileMenuLabel
            font.weight: Font.Bold
        }
    }

    HoverHandler {
        onHoveredChanged: hovered ? menu.pointerEntered() : menu.pointerLeft()
    }

    Popup {
        id: popup
        objectName: "profileMenuPopup"
        parent: Overlay.overlay
        // Its top left 412 px to the left of the trigger's and 42 px below it.
        function _place() {
            const anchor = trigger.mapToItem(null, 0, 0);
            x = anchor.x - 412;
            y = anchor.y + 42;
        }
        onAboutToShow: _place()
        visible: menu.open && trigger.visible
        closePolicy: Popup.NoAutoClose
        modal: false
        dim: false
        focus: false
        padding: 0
        background: null
        enter: null
        exit: null

        contentItem: AccountMenuPanel {
            objectName: "profileMenuPanel"
            screen: trigger.screen
            menu: menu

            HoverHandler {
                onHoveredChanged: hovered ? menu.pointerEntered() : menu.pointerLeft()
            }
        }
    }
}

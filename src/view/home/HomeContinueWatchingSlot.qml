import QtQuick
import Telvora

// The place of the "Continuar assistindo" row, between the banner and the
// category strip; it takes no space while the row shows nothing.
Item {
    id: slot
    required property HomeScreenController screen
    readonly property alias section: section

    implicitHeight: section.implicitHeight

    ContinueWatchingSection {
        id: section
        objectName: "continueWatchingSection"
        width: parent.width
        screen: slot.screen
    }
}

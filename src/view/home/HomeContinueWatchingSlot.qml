import QtQuick
import Telvora

// The place of the "Continuar assistindo" row, between the banner and the
// category strip. Until the row is built the slot takes no space.
Item {
    id: slot
    required property HomeScreenController screen

    implicitHeight: 0
}

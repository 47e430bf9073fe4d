import QtQuick
import Telvora

// The backdrop's poster strip: every item of the demo rows in one line that
// cannot be scrolled, with cards sized from the available width alone.
ListView {
    id: root
    property DemoBackdropController controller

    height: 238
    orientation: ListView.Horizontal
    interactive: false
    enabled: false
    spacing: 16
    boundsBehavior: Flickable.StopAtBounds
    model: controller ? controller.stripItems : []
    readonly property real cardWidth: controller ? controller.cardWidth(width) : 138

    delegate: DemoPosterCard {
        required property var modelData
        item: modelData
        cardWidth: root.cardWidth
        height: root.height
    }
}

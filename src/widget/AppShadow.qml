import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// A soft drop shadow under a rounded box of this item's size: `color` (with
// its alpha), offset by offsetX/offsetY and spread by `blur` the way a box
// shadow's blur radius spreads it. Place it under the box it shades.
Item {
    id: root
    property real radius: 0
    property real blur: 0
    property real offsetX: 0
    property real offsetY: 0
    property color color: Qt.alpha(AppTheme.black, 0.3)

    RectangularGlow {
        x: root.offsetX
        y: root.offsetY
        width: root.width
        height: root.height
        glowRadius: root.blur / 2
        spread: 0
        cornerRadius: root.radius + glowRadius
        color: root.color
    }
}

import QtQuick
import Qt5Compat.GraphicalEffects
import Telvora

// The mark of the chosen poster, laid over its image: a 2 px accent outline
// with the image's corner `radius` and a soft accent glow around it. The glow
// is cut away inside the outline so that the picture keeps its colours.
// Passes every pointer event through.
Item {
    id: mark
    property real radius: 0

    // How far the glow reaches past the outline: a 1 px spread and a 10 px
    // blur (as a box shadow's blur radius spreads it).
    readonly property real _spread: 1
    readonly property real _blur: 10
    readonly property real _reach: _spread + _blur

    enabled: false

    Item {
        id: glowArea
        x: -mark._reach
        y: -mark._reach
        width: mark.width + 2 * mark._reach
        height: mark.height + 2 * mark._reach
        layer.enabled: mark.visible
        layer.effect: OpacityMask {
            maskSource: inside
            invert: true
        }

        RectangularGlow {
            x: mark._blur
            y: mark._blur
            width: mark.width + 2 * mark._spread
            height: mark.height + 2 * mark._spread
            glowRadius: mark._blur / 2
            spread: 0
            cornerRadius: mark.radius + mark._spread + glowRadius
            color: Qt.alpha(AppTheme.accent, 0.24)
        }
    }
    // The mask: the poster's own rounded box inside the glow's area.
    Item {
        id: inside
        width: glowArea.width
        height: glowArea.height
        visible: false
        layer.enabled: mark.visible
        Rectangle {
            x: mark._reach
            y: mark._reach
            width: mark.width
            height: mark.height
            radius: mark.radius
        }
    }

    Rectangle {
        objectName: "outline"
        anchors.fill: parent
        radius: mark.radius
        color: "transparent"
        border.width: 2
        border.color: AppTheme.accent
    }
}

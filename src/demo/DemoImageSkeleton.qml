import QtQuick

// The stand-in of a demo image that is still loading: a plain box whose
// colour runs once from a dark to a lighter grey.
Rectangle {
    id: root
    readonly property color fromColor: Qt.rgba((0x14 + 0.2 * (0x2A - 0x14)) / 255, (0x18 + 0.2 * (0x2F - 0x18)) / 255, (0x20 + 0.2 * (0x3A - 0x20)) / 255, 1)
    readonly property color toColor: Qt.rgba((0x14 + 0.72 * (0x2A - 0x14)) / 255, (0x18 + 0.72 * (0x2F - 0x18)) / 255, (0x20 + 0.72 * (0x3A - 0x20)) / 255, 1)

    color: fromColor

    ColorAnimation on color {
        from: root.fromColor
        to: root.toColor
        duration: 920
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }
}

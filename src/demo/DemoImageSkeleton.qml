import QtQuick
import Telvora

// The stand-in of a demo image that is still loading: a plain box whose
// colour runs once from a dark to a lighter grey.
Rectangle {
    id: root
    readonly property color fromColor: AppTheme.skeletonFrom
    readonly property color toColor: AppTheme.skeletonTo

    color: fromColor

    ColorAnimation on color {
        from: root.fromColor
        to: root.toColor
        duration: 920
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }
}

import QtQuick
import Telvora

// A placeholder block whose colour moves back and forth between the tile
// colour and a lighter one (1100 ms each way, ease-in-out) for as long as it
// is seen. `phase` lets the blocks of one skeleton share one animation.
Rectangle {
    id: block
    property real phase: 0
    readonly property color _from: AppTheme.tile
    readonly property color _to: AppTheme.catalogShimmer

    radius: 10
    color: Qt.rgba(_from.r + phase * (_to.r - _from.r), _from.g + phase * (_to.g - _from.g),
                   _from.b + phase * (_to.b - _from.b), 1)
}

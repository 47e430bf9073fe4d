import QtQuick
import Telvora

// A card-shaped placeholder of the grid's skeleton: a poster block and two
// bars, padded like a card.
Rectangle {
    id: card
    property real phase: 0

    radius: 14
    color: AppTheme.panel

    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 0

        CatalogShimmerBlock {
            width: parent.width
            height: Math.max(0, parent.height - 12 - 16 - 8 - 14)
            radius: 14
            phase: card.phase
        }
        Item { width: 1; height: 12 }
        CatalogShimmerBlock {
            width: parent.width * 0.86
            height: 16
            phase: card.phase
        }
        Item { width: 1; height: 8 }
        CatalogShimmerBlock {
            width: parent.width * 0.58
            height: 14
            phase: card.phase
        }
    }
}

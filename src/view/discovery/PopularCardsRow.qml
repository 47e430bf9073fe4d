import QtQuick
import Telvora

// One planned row of a shelf in the width given to it: columns of equal
// width with the row's gap between them, each one card of the row's height
// or a stack of two small cards; the gap again below the row.
Item {
    id: row
    property var sizes: [] // PopularCardSize values, left to right
    property var items: [] // PopularItemModel values from the row's first on
    required property PopularScreenController screen

    readonly property real gap: PopularLayout.rowGap(width)
    readonly property real rowHeight: PopularLayout.rowHeight(sizes, width)
    readonly property var columns: PopularLayout.rowColumns(sizes, items.length)
    readonly property real columnWidth: columns.length > 0
        ? Math.max(0, (width - gap * (columns.length - 1)) / columns.length) : 0

    height: rowHeight + gap

    Row {
        spacing: row.gap
        Repeater {
            model: row.columns
            delegate: Column {
                id: column
                required property var modelData
                readonly property var slot: modelData // a column of the row: its first title, count and card size

                width: row.columnWidth
                spacing: row.gap

                Repeater {
                    model: column.slot.count
                    delegate: PopularCard {
                        required property int index
                        width: column.width
                        height: column.slot.count > 1 ? PopularLayout.smallCardHeight(row.rowHeight, row.gap)
                                                      : row.rowHeight
                        item: row.items[column.slot.first + index]
                        size: column.slot.size
                        screen: row.screen
                    }
                }
            }
        }
    }
}

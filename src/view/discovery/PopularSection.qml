import QtQuick
import Telvora

// One shelf of the popular screen: its header, 18 px, then the rows that
// the layout planner gives its number of titles, each row taking the titles
// after those of the rows before it.
Column {
    id: section
    property string title
    property string subtitle
    property string iconKey
    property var items: [] // PopularItemModel values
    property int itemCount: 0
    required property PopularScreenController screen

    spacing: 0

    PopularSectionHeader {
        width: section.width
        title: section.title
        subtitle: section.subtitle
        iconName: section.screen.sectionIcon(section.iconKey)
    }
    Item { width: 1; height: 18 }
    Repeater {
        model: PopularLayout.shelfRows(section.itemCount)
        delegate: PopularCardsRow {
            required property var modelData
            width: section.width
            sizes: modelData.sizes
            items: section.items.slice(modelData.offset, modelData.offset + modelData.sizes.length)
            screen: section.screen
        }
    }
}

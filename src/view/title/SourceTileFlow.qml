import QtQuick
import Telvora

// "Fontes disponiveis" over a wrapping row of source tiles: a movie's or a
// channel's sources, or a series' source groups.
Column {
    id: flow
    property var tiles // DetailRowModel
    property real spacing: 10
    property real headingGap: 10
    signal tileTapped(int row)

    AppText {
        text: "Fontes disponiveis"
        font.weight: Font.Black
    }
    Item { width: 1; height: flow.headingGap }
    Flow {
        width: flow.width
        spacing: flow.spacing
        Repeater {
            model: flow.tiles
            UnifiedSourceOptionTile {
                required property int index
                required property string title
                required property string subtitle
                required property bool selected
                required property bool watched
                required property bool showDetails
                objectName: "sourceTile"
                tileTitle: title
                tileSubtitle: subtitle
                isSelected: selected
                isWatched: watched
                detailsShown: showDetails
                onTapped: flow.tileTapped(index)
            }
        }
    }
}

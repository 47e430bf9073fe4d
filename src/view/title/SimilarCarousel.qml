import QtQuick
import Telvora

// "Titulos semelhantes": one card per similar title, or while there is none
// (also while they are still loading) placeholder cards with the note below.
// `titles` gives both (roles placeholder, itemId, title, line, posterUrl), so
// the row never changes its model or its delegate. Forwards taps by row.
HorizontalSection {
    id: carousel
    property CarouselRowModel titles
    signal titleTapped(int index)

    title: "Titulos semelhantes"
    emptyText: "Sem semelhantes suficientes no catalogo local ainda."
    emptyNote: !titles || titles.showsPlaceholders
    model: titles
    delegate: Item {
        id: cell
        required property int index
        required property bool placeholder
        required property string title
        required property string line
        required property string posterUrl

        objectName: placeholder ? "similarPlaceholder" : "similarCard"
        width: 182
        height: ListView.view ? ListView.view.height : 0

        Loader {
            anchors.fill: parent
            sourceComponent: cell.placeholder ? skeleton : card

            Component {
                id: skeleton
                SkeletonBlock {}
            }
            Component {
                id: card
                SimilarCard {
                    title: cell.title
                    line: cell.line
                    posterUrl: cell.posterUrl
                    onTapped: carousel.titleTapped(cell.index)
                }
            }
        }
    }
}

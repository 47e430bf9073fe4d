import QtQuick
import Telvora

// "Titulos semelhantes": one card per similar title (`titles`: roles itemId,
// title, line, posterUrl), or placeholder cards with the note below while
// there is none (also while they are still loading). Forwards taps by row.
HorizontalSection {
    id: carousel
    property var titles
    property int placeholders: 8
    signal titleTapped(int index)

    readonly property bool _empty: !titles || titles.count === 0

    title: "Titulos semelhantes"
    emptyText: "Sem semelhantes suficientes no catalogo local ainda."
    emptyNote: _empty
    model: _empty ? placeholders : titles
    delegate: _empty ? skeleton : card

    Component {
        id: skeleton
        SkeletonBlock {
            width: 182
            height: ListView.view ? ListView.view.height : 0
        }
    }
    Component {
        id: card
        SimilarCard {
            required property int index
            required title
            required line
            required posterUrl

            objectName: "similarCard"
            height: ListView.view ? ListView.view.height : 0
            onTapped: carousel.titleTapped(index)
        }
    }
}

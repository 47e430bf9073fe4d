import QtQuick
import Telvora

// "Elenco e equipe tecnica": one card per person of the page's cast row
// (`people`: roles name, roleText, imageUrl, tappable), or placeholder cards
// with the note below while there is none. Forwards taps by row.
HorizontalSection {
    id: carousel
    property var people
    property int placeholders: 8
    signal personTapped(int index)

    readonly property bool _empty: !people || people.count === 0

    title: "Elenco e equipe tecnica"
    emptyText: "Metadados de elenco ainda nao disponiveis."
    emptyNote: _empty
    model: _empty ? placeholders : people
    delegate: _empty ? skeleton : card

    Component {
        id: skeleton
        SkeletonBlock {
            width: 150
            height: ListView.view ? ListView.view.height : 0
        }
    }
    Component {
        id: card
        PersonCard {
            required property int index
            required name
            required roleText
            required imageUrl
            required tappable

            objectName: "personCard"
            height: ListView.view ? ListView.view.height : 0
            onTapped: carousel.personTapped(index)
        }
    }
}

import QtQuick
import Telvora

// "Elenco e equipe tecnica": one card per person of the page's cast row, or
// while there is none placeholder cards with the note below. `people` gives
// both (roles placeholder, key, name, roleText, imageUrl, tappable), so the
// row never changes its model or its delegate. Forwards taps by row.
HorizontalSection {
    id: carousel
    property CarouselRowModel people
    signal personTapped(int index)

    title: "Elenco e equipe tecnica"
    emptyText: "Metadados de elenco ainda nao disponiveis."
    emptyNote: !people || people.showsPlaceholders
    model: people
    delegate: Item {
        id: cell
        required property int index
        required property bool placeholder
        required property string name
        required property string roleText
        required property string imageUrl
        required property bool tappable

        objectName: placeholder ? "personPlaceholder" : "personCard"
        width: 150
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
                PersonCard {
                    name: cell.name
                    roleText: cell.roleText
                    imageUrl: cell.imageUrl
                    tappable: cell.tappable
                    onTapped: carousel.personTapped(cell.index)
                }
            }
        }
    }
}

import QtQuick
import Telvora

// The loaded person page: the backdrop, the scrolling hero and the two
// carousels, and the way back over everything.
Item {
    id: content
    required property PersonDetailScreenController controller
    signal back()
    signal home()

    PersonBackdrop {
        anchors.fill: parent
        imageUrl: content.controller.imageUrl
    }

    // The scrolled content is drawn only below the band of the way back, so
    // nothing that scrolls up passes under its buttons; the scroll area
    // itself still fills the page, so the page at rest looks the same.
    // A wheel over the band scrolls the page all the same.
    WheelRelay { flickable: scroller }
    Item {
        anchors.fill: parent
        anchors.topMargin: AppTheme.floatingButtonsClearance
        clip: true

        Flickable {
            id: scroller
            objectName: "personScroller"
            y: -AppTheme.floatingButtonsClearance
            width: parent.width
            height: content.height
            contentWidth: width
            // Always a little scrollable, also when everything fits.
            contentHeight: Math.max(height + 1, column.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick

            Column {
                id: column
                width: scroller.width

                Item { width: 1; height: 28 }
                PersonHero {
                    objectName: "personHero"
                    x: 28
                    width: parent.width - 56
                    controller: content.controller
                }
                Item { width: 1; height: 34 }
                PersonCreditsSection {
                    objectName: "localCreditsSection"
                    x: 28
                    width: parent.width - 56
                    title: "Na sua biblioteca"
                    subtitle: "Filmes e series desta pessoa no seu catalogo"
                    emptyText: "Nenhuma participacao encontrada na biblioteca."
                    cards: content.controller.localCredits
                    onCardTapped: (index) => content.controller.openLocalCredit(index)
                }
                Item { width: 1; height: 34 }
                PersonCreditsSection {
                    objectName: "tmdbCreditsSection"
                    x: 28
                    width: parent.width - 56
                    title: "Filmografia TMDb"
                    subtitle: "Participacoes conhecidas, mesmo fora da biblioteca"
                    emptyText: content.controller.tmdbEmptyText
                    cards: content.controller.tmdbCredits
                }
                Item { width: 1; height: 34 + 48 }
            }
        }
    }

    FloatingBackButton {
        onBack: content.back()
        onHome: content.home()
    }
}

import QtQuick
import Telvora

// One favorites row: its title, then a 292 px band with the row's cards,
// dragged sideways without a scroll bar, or the row's empty view. While the
// pointer is over a row with cards, two arrows scroll it by its visible
// width, stopping at its ends.
Item {
    id: section
    property string title
    property CatalogItemListModel model
    property FavoritesViewController controller

    readonly property alias list: list
    readonly property bool hovered: bandHover.hovered
    readonly property bool hasItems: model && model.count > 0

    implicitHeight: column.implicitHeight

    // Animates the row by one viewport in `direction` (-1 or +1), within its
    // ends; nothing before the row has been laid out.
    function _scrollByViewport(direction) {
        if (list.width <= 0)
            return;
        const start = list.originX - list.leftMargin;
        const maxOffset = list.contentWidth + list.leftMargin + list.rightMargin - list.width;
        const target = AccountOverlayRules.scrollTarget(list.contentX - start, direction, list.width, maxOffset);
        scroller.stop();
        list.cancelFlick();
        scroller.from = list.contentX;
        scroller.to = start + target;
        scroller.start();
    }

    NumberAnimation {
        id: scroller
        target: list
        property: "contentX"
        duration: AccountOverlayRules.rowScrollMs
        easing.type: Easing.OutCubic
    }

    Column {
        id: column
        width: parent.width
        topPadding: 22
        spacing: 12

        AppText {
            objectName: "favoriteSectionTitle"
            x: 32
            width: parent.width - 32
            text: section.title
            font.pixelSize: 22
            font.weight: Font.Black
            elide: Text.ElideRight
        }

        Item {
            id: band
            objectName: "favoriteBand"
            width: parent.width
            height: 292

            HoverHandler {
                id: bandHover
            }

            // Cuts the cards off at the band's sides only: a grown card may
            // reach a little above and below it.
            Item {
                anchors.fill: parent
                anchors.topMargin: -8
                anchors.bottomMargin: -8
                clip: true
                visible: section.hasItems

                ListView {
                    id: list
                    objectName: "favoriteRow"
                    y: 8
                    width: parent.width
                    height: band.height
                    orientation: ListView.Horizontal
                    spacing: 14
                    leftMargin: 32
                    rightMargin: 32
                    boundsBehavior: Flickable.StopAtBounds
                    model: section.model
                    onMovementStarted: scroller.stop()

                    delegate: FavoriteCard {
                        required property int index
                        objectName: "favoriteCard"
                        height: ListView.view.height
                        busy: section.controller.removingIds.indexOf(item.id) >= 0
                        onOpenRequested: section.controller.openTitle(item)
                        onRemoveRequested: section.controller.removeFavorite(item)
                    }
                }
            }

            Loader {
                anchors.fill: parent
                active: !section.hasItems
                sourceComponent: EmptySection { }
            }

            FavoriteSectionArrow {
                objectName: "favoriteArrowLeft"
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                direction: -1
                visible: section.hasItems && section.hovered
                onPressed: section._scrollByViewport(-1)
            }
            FavoriteSectionArrow {
                objectName: "favoriteArrowRight"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                direction: 1
                visible: section.hasItems && section.hovered
                onPressed: section._scrollByViewport(1)
            }
        }
    }
}

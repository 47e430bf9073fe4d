import QtQuick
import Telvora

// "Continuar assistindo": the titles the profile has started, as a row of
// catalog cards that is dragged sideways without a scroll bar. A card's face
// opens the title page; its play button plays at once (the home picks the
// source). While the list loads, after a refresh too, and when it is empty
// or failed, the row takes no space. With more cards than fit, two arrows
// over its ends scroll it by its visible width while the pointer is over it.
Item {
    id: section
    required property HomeScreenController screen

    readonly property LoadFuture future: screen.home.continueWatchingFuture
    readonly property CatalogItemListModel items: screen.home.continueWatchingItems
    readonly property bool shown: future.isReady && items.count > 0
    readonly property bool scrollable: shown && list.contentWidth - list.width > 1
    readonly property bool hovered: rowHover.hovered
    readonly property alias list: list

    implicitHeight: shown ? content.implicitHeight + 22 + 10 : 0
    visible: shown

    function _scrollByViewport(direction) {
        if (list.width <= 0)
            return;
        list.cancelFlick();
        scroller.stop();
        const extent = Math.max(0, list.contentWidth - list.width);
        const offset = list.contentX - list.originX + direction * list.width;
        scroller.from = list.contentX;
        scroller.to = list.originX + Math.max(0, Math.min(extent, offset));
        scroller.start();
    }

    NumberAnimation {
        id: scroller
        target: list
        property: "contentX"
        duration: 260
        easing.type: Easing.OutCubic
    }

    Column {
        id: content
        x: 24
        y: 22
        width: Math.max(0, parent.width - 48)
        spacing: 0

        AppText {
            objectName: "continueWatchingTitle"
            width: parent.width
            text: "Continuar assistindo"
            font.pixelSize: 22
            font.weight: Font.Black
            elide: Text.ElideRight
        }
        Item { width: 1; height: 12 }
        Item {
            id: row
            objectName: "continueWatchingRow"
            width: parent.width
            height: 248

            HoverHandler {
                id: rowHover
            }

            // Cuts the cards off at the row's sides only: a hovered card
            // grows a little above and below.
            Item {
                anchors.fill: parent
                anchors.topMargin: -12
                anchors.bottomMargin: -12
                clip: true

                ListView {
                    id: list
                    objectName: "continueWatchingList"
                    y: 12
                    width: parent.width
                    height: row.height
                    orientation: ListView.Horizontal
                    spacing: 14
                    boundsBehavior: Flickable.StopAtBounds
                    pixelAligned: true
                    model: section.shown ? section.items : null
                    onMovementStarted: scroller.stop()

                    delegate: CatalogCard {
                        id: card
                        required property int index
                        objectName: "continueWatchingCard" + index
                        width: 164
                        height: list.height
                        session: section.screen.session
                        home: section.screen.home
                        watchedToggleAllowed: false
                        onOpenRequested: section.screen.openTitle(card.item)
                        Component.onCompleted: section.screen.attachContinueWatchingCard(card.controller)
                    }
                }
            }

            SectionArrow {
                objectName: "continueWatchingArrowLeft"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                direction: -1
                shown: section.scrollable && section.hovered
                onPressed: section._scrollByViewport(-1)
            }
            SectionArrow {
                objectName: "continueWatchingArrowRight"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                direction: 1
                shown: section.scrollable && section.hovered
                onPressed: section._scrollByViewport(1)
            }
        }
    }
}

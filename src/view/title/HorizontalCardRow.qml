import QtQuick
import Telvora

// A band of cards that is dragged sideways (mouse, touch, trackpad) without a
// scroll bar, with two arrows at its sides that scroll it by its visible
// width while the pointer is over it (`arrowsAllowed` says whether the row
// has them at all). The title page's rows and the person page's carousels
// are built on it.
//
// Owners move it through `scrollTo` and read its geometry through `list`;
// offsets count from the row's start.
Item {
    id: band
    property var model
    property Component delegate
    property bool arrowsAllowed: true
    property real spacing: 18
    property int boundsBehavior: Flickable.StopAtBounds
    // The arrows' look: their circle's fill opacity, a hairline border, and
    // how far in from the band's sides they sit.
    property real arrowFillOpacity: 0.58
    property bool arrowBordered: false
    property real arrowInset: 0
    // Room above and below the band where the cards may still draw (a glow).
    property real overdraw: 16

    readonly property int count: list.count
    readonly property alias list: list
    readonly property bool hovered: hover.hovered

    // Animates the band to `offset` px from its start, kept within what it
    // can scroll, over `durationMs` with an ease-out curve; replaces a scroll
    // still running. Nothing before the band has been laid out.
    function scrollTo(offset, durationMs) {
        if (list.width <= 0)
            return;
        scroller.stop();
        list.cancelFlick();
        const extent = Math.max(0, list.contentWidth - list.width);
        const target = list.originX + Math.max(0, Math.min(extent, offset));
        if (durationMs <= 0) {
            list.contentX = target;
            return;
        }
        scroller.from = list.contentX;
        scroller.to = target;
        scroller.duration = durationMs;
        scroller.start();
    }
    // One visible width backwards (-1) or forwards (+1), in 260 ms.
    function scrollByViewport(direction) {
        scrollTo(list.contentX - list.originX + direction * list.width, 260);
    }

    NumberAnimation {
        id: scroller
        target: list
        property: "contentX"
        easing.type: Easing.OutCubic
    }

    HoverHandler {
        id: hover
    }

    // Cuts the cards off at the band's sides only.
    Item {
        anchors.fill: parent
        anchors.topMargin: -band.overdraw
        anchors.bottomMargin: -band.overdraw
        clip: true

        ListView {
            id: list
            objectName: "sectionList"
            y: band.overdraw
            width: parent.width
            height: band.height
            orientation: ListView.Horizontal
            spacing: band.spacing
            boundsBehavior: band.boundsBehavior
            model: band.model
            delegate: band.delegate
            onMovementStarted: scroller.stop()
        }
    }

    SectionArrow {
        objectName: "sectionArrowLeft"
        anchors.left: parent.left
        anchors.leftMargin: band.arrowInset
        anchors.verticalCenter: parent.verticalCenter
        direction: -1
        fillOpacity: band.arrowFillOpacity
        bordered: band.arrowBordered
        shown: band.arrowsAllowed && band.hovered
        onPressed: band.scrollByViewport(-1)
    }
    SectionArrow {
        objectName: "sectionArrowRight"
        anchors.right: parent.right
        anchors.rightMargin: band.arrowInset
        anchors.verticalCenter: parent.verticalCenter
        direction: 1
        fillOpacity: band.arrowFillOpacity
        bordered: band.arrowBordered
        shown: band.arrowsAllowed && band.hovered
        onPressed: band.scrollByViewport(1)
    }
}

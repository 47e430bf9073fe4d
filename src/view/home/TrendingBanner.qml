import QtQuick
import Telvora

// The trending titles at the top of the home, one full-width slide at a time,
// turning every 7 s (TrendingBannerController). While the list loads it shows
// its skeleton; an empty or failed list leaves the banner's area empty. With
// two or more slides the pointer over the banner brings up the arrows, and
// the dots under the slides go to a slide.
Item {
    id: banner
    required property HomeScreenController screen

    readonly property LoadFuture future: screen.home.trendingFuture
    readonly property TrendingItemListModel items: screen.home.trendingItems
    readonly property bool showsSlides: future.isReady && items.count > 0
    readonly property bool showsSkeleton: future.status === LoadFuture.Unset || future.isPending
    readonly property alias slides: slides
    readonly property alias pages: pages

    clip: true

    TrendingBannerController {
        id: slides
        objectName: "bannerRotation"
        count: banner.showsSlides ? banner.items.count : 0
        attached: banner.showsSlides && pages.width > 0
        shown: banner.visible && banner.screen.bannerInView
        hovered: hover.hovered
    }
    Component.onCompleted: slides.startRotation()
    Component.onDestruction: slides.dispose()

    HoverHandler {
        id: hover
    }

    TrendingSkeleton {
        objectName: "trendingSkeleton"
        anchors.fill: parent
        visible: banner.showsSkeleton
    }

    ListView {
        id: pages
        objectName: "bannerPages"
        anchors.fill: parent
        visible: banner.showsSlides
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        boundsBehavior: Flickable.StopAtBounds
        highlightRangeMode: ListView.NoHighlightRange
        flickDeceleration: 6000
        cacheBuffer: 0
        model: banner.showsSlides ? banner.items : null

        // The page shown for more than half of the width is the current one,
        // whether an animation or a swipe moved it there.
        onContentXChanged: {
            if (width > 0 && count > 0)
                slides.pageBecameCurrent(Math.round((contentX - originX) / width));
        }
        onMovementStarted: slideMove.stop()
        // A resized banner keeps its slide.
        onWidthChanged: {
            slideMove.stop();
            if (width > 0)
                contentX = originX + slides.currentIndex * width;
        }

        delegate: TrendingSlide {
            required property int index
            required property var catalogItem
            required periodLabel
            required title
            required catalogTitle
            required contentType
            required releaseYear
            required rating
            required posterUrl
            required backdropUrl
            objectName: "trendingSlide" + index
            width: pages.width
            height: pages.height
            onOpenRequested: banner.screen.openTrendingTitle(catalogItem)
        }
    }

    NumberAnimation {
        id: slideMove
        target: pages
        property: "contentX"
        easing.type: Easing.OutCubic
    }
    Connections {
        target: slides
        function onMoveRequested(index, durationMs) {
            pages.cancelFlick();
            slideMove.stop();
            slideMove.from = pages.contentX;
            slideMove.to = pages.originX + index * pages.width;
            slideMove.duration = durationMs;
            slideMove.start();
        }
    }

    BannerArrow {
        objectName: "bannerArrowLeft"
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        direction: -1
        shown: slides.count > 1 && slides.hovered
        onPressed: slides.goPrevious()
    }
    BannerArrow {
        objectName: "bannerArrowRight"
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        direction: 1
        shown: slides.count > 1 && slides.hovered
        onPressed: slides.goNext()
    }

    Row {
        objectName: "bannerDots"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        visible: slides.count > 1
        Repeater {
            model: slides.count > 1 ? slides.count : 0
            BannerDot {
                required property int index
                objectName: "bannerDot" + index
                current: index === slides.currentIndex
                onPressed: slides.goTo(index)
            }
        }
    }
}

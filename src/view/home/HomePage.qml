import QtQuick
import Telvora

// The home's one scrolling page, a virtualised grid: its header holds the
// banner and continue-watching slots, the category header and the catalog's
// title line; its cells are the loaded titles and the paging tile; its
// footer is the skeleton, the error or the empty state when there are no
// titles to show, else the grid's bottom padding. Only the rows in view (and
// a little beyond) hold cards.
//
// Every scroll, resize and change of the content is reported to the home's
// controller, which loads the next page near the end and pins the category
// header under the title bar. After a type, a search or a new order the
// controller holds the page's place while the list is replaced under it;
// the page goes back there after every change of its content until the hold
// ends or the user scrolls. Below the grid the page keeps room enough for
// the category header to reach the title bar, however short the list.
GridView {
    id: page
    required property HomeScreenController screen
    // The in-page category header keeps its place but is not drawn while its
    // pinned copy is shown.
    property bool headerHidden: false

    readonly property CatalogController catalog: screen.catalog
    readonly property real availableWidth: Math.max(0, width - HomeLayout.gridPaddingLeft - HomeLayout.gridPaddingRight)
    readonly property real tileWidth: HomeLayout.tileWidth(availableWidth)
    readonly property real tileHeight: HomeLayout.tileHeight(availableWidth)
    // Read when needed rather than bound: a handler of a geometry change may
    // run before the bindings that follow it.
    function scrollOffset() {
        return page.contentY - page.originY;
    }
    function maxScrollExtent() {
        return Math.max(0, page.contentHeight + page.topMargin + page.bottomMargin - page.height);
    }
    // The page moves by itself: an eased wheel step or the scroll to the
    // filters.
    readonly property bool scrolling: wheelAnimation.running || scrollAnimation.running
    readonly property Item categoryHeader: headerItem ? headerItem.categoryHeader : null
    // What lies between the category header's top and the footer: the
    // header, the title row and the grid's rows.
    readonly property real _headerToFooter: (headerItem ? headerItem.height - headerItem.categoryHeader.y : 0)
        + HomeLayout.gridRows(page.count, availableWidth) * cellHeight
    on_HeaderToFooterChanged: _updateBottomRoom()
    // The grid answers every change of its content at once, footer
    // included; the room follows on the next turn, so that it never changes
    // inside that answer. Until then the page's targets count with the room
    // it is about to get.
    function _wantedBottomRoom() {
        return page.footerItem ? HomeLayout.bottomRoom(page.height, _headerToFooter + page.footerItem.ownHeight) : 0;
    }
    function _updateBottomRoom() {
        Qt.callLater(page._applyBottomRoom);
    }
    function _applyBottomRoom() {
        if (page.footerItem)
            page.footerItem.room = _wantedBottomRoom();
    }
    function _settledScrollExtent() {
        const room = page.footerItem ? page.footerItem.room : 0;
        return Math.max(0, page.maxScrollExtent() - room + _wantedBottomRoom());
    }
    readonly property bool showsGrid: catalog.items.count > 0
    readonly property bool showsSkeleton: !showsGrid && catalog.isLoadingItems

    // The category header's top within the page, or undefined while it is not
    // laid out.
    function measureCategoryContentOffset() {
        const header = page.categoryHeader;
        if (!header || header.height <= 0)
            return undefined;
        // Whole pixels, so that a header resting right under the title bar
        // stays pinned rather than flickering on rounding.
        return Math.round(page.scrollOffset() + header.mapToItem(page, 0, 0).y);
    }

    // The room kept below the grid holds nothing to page towards: the next
    // page is asked for near the end of what the grid shows.
    function reportScroll() {
        const room = page.footerItem ? page.footerItem.room : 0;
        screen.pageScrolled(page.scrollOffset(), Math.max(0, page.maxScrollExtent() - room),
                            measureCategoryContentOffset());
    }

    // Brings the category header right under the title bar.
    function scrollToCatalogFilters() {
        const target = screen.filtersScrollTarget(measureCategoryContentOffset(), page._settledScrollExtent());
        wheelAnimation.stop();
        scrollAnimation.stop();
        scrollAnimation.to = page.originY + target;
        scrollAnimation.start();
    }

    // Puts the page where the controller holds it (not while the scroll to
    // the filters is on its way there).
    property bool _placing: false
    function keepHeldPlace() {
        if (!screen.scrollHeld || scrollAnimation.running || _placing)
            return;
        const target = page.originY + screen.heldScrollTarget(measureCategoryContentOffset(),
                                                              page._settledScrollExtent());
        if (Math.abs(page.contentY - target) < 0.5)
            return;
        _placing = true;
        wheelAnimation.stop();
        page.contentY = target;
        _placing = false;
    }

    // A wheel notch moves the page by this much, eased; a touchpad moves it
    // by its own pixels.
    readonly property real wheelStep: 120

    function wheelScroll(event) {
        screen.releaseScrollHold();
        const top = page.originY;
        const bottom = page.originY + page.maxScrollExtent();
        if (event.pixelDelta.y !== 0) {
            wheelAnimation.stop();
            scrollAnimation.stop();
            page.contentY = Math.max(top, Math.min(bottom, page.contentY - event.pixelDelta.y));
            return;
        }
        if (event.angleDelta.y === 0)
            return;
        const from = wheelAnimation.running ? wheelAnimation.to : page.contentY;
        const to = Math.max(top, Math.min(bottom, from - event.angleDelta.y / 120 * page.wheelStep));
        scrollAnimation.stop();
        wheelAnimation.stop();
        wheelAnimation.to = to;
        wheelAnimation.start();
    }

    function jumpToTop() {
        wheelAnimation.stop();
        scrollAnimation.stop();
        page.contentY = page.originY;
    }

    leftMargin: HomeLayout.gridPaddingLeft
    cellWidth: tileWidth + HomeLayout.tileSpacing
    cellHeight: tileHeight + HomeLayout.tileSpacing
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    pixelAligned: true
    cacheBuffer: Math.round(cellHeight)
    // Cards come and go as rows scroll in and out; none is moved around.
    reuseItems: false

    model: CatalogGridModel {
        id: cells
        objectName: "catalogGridModel"
        source: page.catalog.items
    }

    // The grid places its header and footer at its left margin; their
    // contents take the whole width again.
    header: Item {
        readonly property alias categoryHeader: categoryHeader
        width: page.width
        height: headerColumn.height

        Column {
            id: headerColumn
            x: -HomeLayout.gridPaddingLeft
            width: page.width

            HomeTrendingSlot {
                objectName: "trendingSlot"
                width: parent.width
                screen: page.screen
                bannerHeight: page.screen.bannerHeight
            }
            HomeContinueWatchingSlot {
                objectName: "continueWatchingSlot"
                width: parent.width
                screen: page.screen
            }
            CategoryHeaderSurface {
                id: categoryHeader
                objectName: "categoryHeader"
                width: parent.width
                opacity: page.headerHidden ? 0 : 1
                catalog: page.catalog
                strip.onCategoryChosen: (category) => page.screen.selectCategory(category)
                strip.onFavoritesChosen: page.screen.selectFavorites()
                strip.onNoveltiesChosen: page.screen.selectNovelties()
            }
            CatalogTitleRow {
                objectName: "catalogTitleRow"
                width: parent.width
                catalog: page.catalog
            }
            Item {
                width: 1
                height: HomeLayout.gridPaddingTop
            }
        }
    }

    delegate: Item {
        id: cell
        required property int index
        required property var item
        required property bool isLoadMoreTile

        width: page.cellWidth
        height: page.cellHeight

        CatalogCard {
            objectName: "catalogCard"
            visible: !cell.isLoadMoreTile
            width: page.tileWidth
            height: page.tileHeight
            item: cell.isLoadMoreTile ? null : cell.item
            session: page.screen.session
            home: page.screen.home
            watchedToggleAllowed: true
            onOpenRequested: page.screen.openTitle(cell.item)
        }
        Loader {
            width: page.tileWidth
            height: page.tileHeight
            active: cell.isLoadMoreTile
            sourceComponent: LoadMoreTile {
                objectName: "loadMoreTile"
                catalog: page.catalog
            }
        }
    }

    footer: Item {
        id: footerItem
        // Its own height without the room kept below the grid (measured
        // before the error or empty state fills the window: what they fill
        // follows the footer's place), and that room.
        readonly property real ownHeight: page.showsGrid ? HomeLayout.gridPaddingBottom - HomeLayout.tileSpacing
                                                         : state.naturalHeight
        // Set by the page.
        property real room: 0
        onOwnHeightChanged: page._updateBottomRoom()
        Component.onCompleted: page._updateBottomRoom()
        width: page.width
        height: page.showsGrid ? ownHeight + room : Math.max(state.height, ownHeight + room)

        CatalogGridState {
            id: state
            x: -HomeLayout.gridPaddingLeft
            width: page.width
            visible: !page.showsGrid
            screen: page.screen
        }
    }

    // The page keeps its distance from its top when the header above the
    // grid grows or shrinks (the banner's height follows the window, the
    // continue-watching row comes and goes with its list): the grid would
    // otherwise keep its cells in place and push the header's top out of
    // view.
    property real _keptOffset: 0
    property real _keptHeaderHeight: -1
    property bool _reanchoring: false
    onContentYChanged: {
        // A list replaced under a held page may throw the grid back to its
        // start.
        keepHeldPlace();
        if (!_reanchoring)
            _keptOffset = scrollOffset();
        reportScroll();
    }
    onOriginYChanged: {
        const headerHeight = headerItem ? headerItem.height : 0;
        if (screen.scrollHeld) {
            // The held place follows the header wherever it went.
            if (headerHeight !== _keptHeaderHeight)
                scrollAnimation.stop();
            keepHeldPlace();
        } else if (headerHeight !== _keptHeaderHeight && _keptHeaderHeight >= 0
                && Math.abs(scrollOffset() - _keptOffset) > 0.5) {
            _reanchoring = true;
            wheelAnimation.stop();
            scrollAnimation.stop();
            contentY = originY + Math.max(0, Math.min(_keptOffset, maxScrollExtent()));
            _reanchoring = false;
        }
        _keptHeaderHeight = headerHeight;
        reportScroll();
    }
    onContentHeightChanged: {
        keepHeldPlace();
        reportScroll();
    }
    onHeightChanged: {
        _updateBottomRoom();
        keepHeldPlace();
        reportScroll();
    }
    // A drag or a flick of the user's own.
    onMovementStarted: screen.releaseScrollHold()
    Connections {
        target: page.screen
        function onScrollHeldChanged() { page.keepHeldPlace(); }
    }

    // The wheel is handled here rather than by the grid's flick, which on a
    // desktop wheel jumps and stalls.
    WheelHandler {
        objectName: "pageWheel"
        target: null
        orientation: Qt.Vertical
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => page.wheelScroll(event)
    }

    NumberAnimation {
        id: wheelAnimation
        target: page
        property: "contentY"
        duration: 140
        easing.type: Easing.OutCubic
    }

    NumberAnimation {
        id: scrollAnimation
        target: page
        property: "contentY"
        duration: 420
        easing.type: Easing.OutCubic
        // The header may have moved on the way.
        onFinished: page.keepHeldPlace()
    }
}

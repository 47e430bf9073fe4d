import QtQuick
import QtQuick.Controls
import Telvora

// The catalog home of a signed-in session: one page that scrolls under the
// title bar, with the banner and continue-watching slots, the category
// header, the catalog's title line and the paged grid; the category header
// pins under the title bar once it reaches it; the import overlay lies over
// everything when one is due. HomeScreenController decides; this draws.
FocusScope {
    id: view
    objectName: "homeView"
    required property var session

    readonly property alias controller: screen
    readonly property CatalogController catalog: screen.catalog
    readonly property alias page: page

    HomeScreenController {
        id: screen
        objectName: "homeScreenController"
        session: view.session
        navigator: view.Navigator.navigator
        pageHeight: view.height
        onSearchFieldClearRequested: titleBar.catalogBar.searchField.clear()
        onScrollToTopRequested: page.jumpToTop()
    }

    Component.onCompleted: screen.start()
    Component.onDestruction: screen.dispose()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    HomePage {
        id: page
        objectName: "homePage"
        anchors.fill: parent
        screen: screen
        headerHidden: screen.headerPinned
    }

    CategoryHeaderSurface {
        id: pinnedHeader
        objectName: "pinnedCategoryHeader"
        y: HomeLayout.titleBarHeight
        width: parent.width
        visible: screen.headerPinned
        catalog: screen.catalog
        strip.onCategoryChosen: (category) => screen.selectCategory(category)
        strip.onFavoritesChosen: screen.selectFavorites()
        strip.onNoveltiesChosen: screen.selectNovelties()
    }

    HomeTitleBar {
        id: titleBar
        objectName: "homeTitleBar"
        width: parent.width
        screen: screen
        backdrop: page
        backdropStill: page.showsSkeleton
        backdropScrolling: page.scrolling
        onPopularRequested: screen.openPopular()
        onTypeChosen: (type) => {
            page.scrollToCatalogFilters();
            screen.selectType(type);
        }
        onSearched: (text) => {
            page.scrollToCatalogFilters();
            screen.search(text);
        }
        onSortChosen: (key) => screen.selectSort(key)
    }

    // A wheel over the title bar or the pinned header scrolls the page too.
    WheelHandler {
        target: null
        orientation: Qt.Vertical
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        enabled: screen.overlayMode === HomeScreenController.None
        onWheel: (event) => page.wheelScroll(event)
    }

    Loader {
        objectName: "importOverlayLoader"
        anchors.fill: parent
        active: screen.overlayMode !== HomeScreenController.None
        sourceComponent: ImportRecoveryOverlay {
            objectName: "importOverlay"
            mode: screen.overlayMode === HomeScreenController.Manual ? ImportRecoveryOverlayController.Manual
                                                                     : ImportRecoveryOverlayController.OnboardingRecovery
            session: screen.session
            initialJob: screen.overlayMode === HomeScreenController.Recovery ? screen.recoveryJob : undefined
            backdropItems: [page, pinnedHeader, titleBar]
            backdropStill: page.showsSkeleton
            onCloseRequested: {
                if (screen.overlayMode === HomeScreenController.Manual)
                    screen.hideManualImportOverlay();
                else
                    screen.hideImportRecoveryOverlay();
            }
            onFinished: (job) => screen.refreshHomeAfterOnboardingRecoveryFinished(job)
            onJobUpdated: (job) => screen.updateOnboardingRecoveryJob(job)
        }
        onLoaded: item.forceActiveFocus()
    }
}

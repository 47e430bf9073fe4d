import QtQuick
import Telvora

// The home's 70 px title bar, drawn over the page: the page colour at 64 %
// over a blur of what scrolls underneath, a faint line at its foot, and a
// window drag area behind its controls (the catalog's controls, the account
// menu and the window buttons).
Item {
    id: bar
    required property HomeScreenController screen
    // What lies behind the bar, blurred under it.
    property Flickable backdrop
    // While the page animates below the bar without moving (the skeleton's
    // shimmer), the blur follows only its scrolling: a blur source blurred
    // again costs a frame of its own, and under the bar nothing changed.
    property bool backdropStill: false
    // While the page glides under the bar (a wheel's step, the scroll to
    // the filters), the blur is taken afresh on a 66 ms beat instead of on
    // every frame: each fresh one draws what lies under the bar once more,
    // and under the bar's 64 % fill one a step behind does not show. It is
    // taken once more when the page stops.
    property bool backdropScrolling: false
    readonly property alias catalogBar: catalogBar
    readonly property alias accountMenu: accountMenu
    signal popularRequested()
    signal typeChosen(string type)
    signal searched(string text)
    signal sortChosen(string key)

    // What keeps its width; the sort menu, the search field, the product's
    // name and the profile's name give way as the window narrows.
    readonly property real _fixedWidth: 20 + catalogBar.fixedWidth + 12 + 1 + 12 + accountMenu.fixedWidth
                                        + windowButtons.width
    readonly property var _widths: TitleBarLayout.homeBar(bar.width, bar._fixedWidth, catalogBar.productTitleWidth,
                                                          accountMenu.labelImplicitWidth)

    height: HomeLayout.titleBarHeight
    clip: true

    BackdropBlur {
        id: blur
        objectName: "titleBarBlur"
        anchors.fill: parent
        visible: bar.backdrop !== null
        sourceItem: bar.backdrop
        sourceRect: Qt.rect(0, 0, bar.width, bar.height)
        sigma: 18
        margin: 18
        paced: bar.backdropStill || bar.backdropScrolling
    }
    PacedTimeline {
        interval: 66
        running: bar.backdropScrolling && !bar.backdropStill
        onElapsedChanged: blur.refresh()
    }
    Connections {
        target: bar.backdrop
        enabled: bar.backdropStill
        function onContentYChanged() { blur.refresh(); }
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(AppTheme.pageBackground, 0.64)
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppTheme.frost
    }

    WindowDragArea {
        objectName: "titleBarDragArea"
        anchors.fill: parent
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 20
        width: parent.width - 20
        spacing: 0

        TopCatalogBar {
            id: catalogBar
            objectName: "topCatalogBar"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 12 - 1 - 12 - accountMenu.width - windowButtons.width
            catalog: bar.screen.catalog
            showsProductTitle: bar._widths.showsProductTitle
            sortWidth: bar._widths.sort
            searchWidth: bar._widths.search
            onPopularRequested: bar.popularRequested()
            onTypeChosen: (type) => bar.typeChosen(type)
            onSearched: (text) => bar.searched(text)
            onSortChosen: (key) => bar.sortChosen(key)
        }
        Item { width: 12; height: 1 }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 28
            color: Qt.alpha(AppTheme.white, 0.24)
        }
        Item { width: 12; height: 1 }
        AccountProfileMenu {
            id: accountMenu
            objectName: "accountProfileMenu"
            anchors.verticalCenter: parent.verticalCenter
            screen: bar.screen
            labelWidth: bar._widths.profileLabel
        }
        WindowChromeButtons {
            id: windowButtons
            objectName: "windowButtons"
            anchors.verticalCenter: parent.verticalCenter
            maximized: bar.screen.windowMaximized
            onMinimizeRequested: WindowService.minimize()
            onMaximizeToggleRequested: bar.screen.toggleMaximize()
            onCloseRequested: WindowService.close()
        }
    }
}

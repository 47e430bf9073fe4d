import QtQuick
import QtQuick.Layouts
import Telvora

// What the home's title bar holds on its left: the product's name, the
// popular titles' button, the type chips with their counts, the sort menu and
// the search field. It only reads the catalog and reports each press.
Item {
    id: bar
    required property CatalogController catalog
    readonly property alias searchField: search
    // What the row takes besides the product's name (with the divider after
    // it), the sort menu and the search field, whose widths and presence the
    // title bar decides (TitleBarLayout).
    readonly property real fixedWidth: popularButton.implicitWidth + 10 + chips.implicitWidth + 18 + 14
    readonly property real productTitleWidth: productTitle.implicitWidth + 24 + 1 + 14
    property bool showsProductTitle: true
    property real sortWidth: TitleBarLayout.sortWidth
    property real searchWidth: TitleBarLayout.searchMaximumWidth
    signal popularRequested()
    signal typeChosen(string type)
    signal searched(string text)
    signal sortChosen(string key)

    implicitHeight: 40

    RowLayout {
        anchors.fill: parent
        spacing: 0

        AppText {
            id: productTitle
            objectName: "productTitle"
            visible: bar.showsProductTitle
            text: "Telvora 2.0"
            font.pixelSize: 20
            font.weight: Font.Black
        }
        Item { Layout.preferredWidth: 24; visible: bar.showsProductTitle }
        Rectangle {
            visible: bar.showsProductTitle
            Layout.preferredWidth: 1
            Layout.preferredHeight: 32
            color: AppTheme.frostStrong
        }
        Item { Layout.preferredWidth: 14; visible: bar.showsProductTitle }
        PopularHeaderButton {
            id: popularButton
            objectName: "popularButton"
            onPressed: bar.popularRequested()
        }
        Item { Layout.preferredWidth: 10 }
        Row {
            id: chips
            spacing: 8
            Repeater {
                model: [
                    { type: "movie", label: "Filmes" },
                    { type: "series", label: "Séries" },
                    { type: "live", label: "TV" }
                ]
                delegate: HeaderFilterButton {
                    required property var modelData
                    objectName: "typeChip_" + modelData.type
                    name: modelData.label
                    count: modelData.type === "movie" ? bar.catalog.movieCount
                         : modelData.type === "series" ? bar.catalog.seriesCount : bar.catalog.liveCount
                    selected: bar.catalog.type === modelData.type
                    onPressed: bar.typeChosen(modelData.type)
                }
            }
        }
        Item { Layout.preferredWidth: 18 }
        CatalogSortMenu {
            objectName: "sortMenu"
            Layout.preferredWidth: bar.sortWidth
            sortKey: bar.catalog.sort
            onSortChosen: (key) => bar.sortChosen(key)
        }
        Item { Layout.preferredWidth: 14 }
        HomeSearchField {
            id: search
            objectName: "searchField"
            Layout.preferredWidth: bar.searchWidth
            onSearched: (text) => bar.searched(text)
        }
        Item { Layout.fillWidth: true }
    }
}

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
    signal popularRequested()
    signal typeChosen(string type)
    signal searched(string text)
    signal sortChosen(string key)

    implicitHeight: 40

    RowLayout {
        anchors.fill: parent
        spacing: 0

        AppText {
            objectName: "productTitle"
            text: "Telvora 2.0"
            font.pixelSize: 20
            font.weight: Font.Black
        }
        Item { Layout.preferredWidth: 24 }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.preferredHeight: 32
            color: Qt.alpha(AppTheme.white, 0.12)
        }
        Item { Layout.preferredWidth: 14 }
        PopularHeaderButton {
            objectName: "popularButton"
            onPressed: bar.popularRequested()
        }
        Item { Layout.preferredWidth: 10 }
        Row {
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
            Layout.preferredWidth: 236
            sortKey: bar.catalog.sort
            onSortChosen: (key) => bar.sortChosen(key)
        }
        Item { Layout.preferredWidth: 14 }
        HomeSearchField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            Layout.minimumWidth: 120
            onSearched: (text) => bar.searched(text)
        }
        Item { Layout.fillWidth: true }
    }
}

import QtQuick
import Telvora

// The line over the grid: the shown type's name, how many titles are loaded
// and, while a further page loads, a small spinner.
Item {
    id: row
    required property CatalogController catalog

    implicitHeight: 14 + Math.max(title.implicitHeight, count.implicitHeight)

    Row {
        x: 24
        y: 14
        width: row.width - 48
        spacing: 0

        AppText {
            id: title
            objectName: "catalogTitle"
            anchors.baseline: count.baseline
            text: row.catalog.type === "series" ? "Séries" : row.catalog.type === "live" ? "TV ao vivo" : "Filmes"
            font.pixelSize: 22
            font.weight: Font.Black
        }
        Item { width: 10; height: 1 }
        AppText {
            id: count
            objectName: "catalogCount"
            anchors.verticalCenter: parent.verticalCenter
            text: row.catalog.items.count + " carregados"
            color: AppTheme.textSecondary
        }
        Item {
            width: 12
            height: 1
            visible: spinner.visible
        }
        AppSpinner {
            id: spinner
            objectName: "catalogMoreSpinner"
            anchors.verticalCenter: parent.verticalCenter
            visible: row.catalog.isLoadingItems && row.catalog.items.count > 0
            size: 18
            color: AppTheme.accent
        }
    }
}

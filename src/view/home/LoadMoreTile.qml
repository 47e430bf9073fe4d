import QtQuick
import Telvora

// The grid's last cell: a spinner while a further page loads, "Carregando
// mais..." while there is more to load, nothing once the list is complete.
// It loads nothing itself; the page does as it nears its end.
Item {
    id: tile
    required property CatalogController catalog

    AppSpinner {
        objectName: "loadMoreSpinner"
        anchors.centerIn: parent
        visible: tile.catalog.isLoadingMore
        size: 28
        color: AppTheme.accent
    }
    AppText {
        objectName: "loadMoreText"
        anchors.centerIn: parent
        visible: !tile.catalog.isLoadingMore && tile.catalog.hasMore
        text: "Carregando mais..."
        color: AppTheme.textSecondary
    }
}

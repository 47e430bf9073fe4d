import QtQuick
import Telvora

// What the grid's place shows when it has no titles to show: the skeleton
// while a first page loads, the error with its retry (counts, categories and
// first page again; not the banner or the row), or one of the two empty
// states, each filling the rest of the page.
Item {
    id: state
    required property HomeScreenController screen
    readonly property CatalogController catalog: screen.catalog
    readonly property bool hasSearch: catalog.query.trim().length > 0
    readonly property string shown: catalog.items.count > 0 ? ""
        : catalog.isLoadingItems ? "skeleton"
        : catalog.hasError ? "error"
        : "empty"

    height: shown === "skeleton" ? skeleton.implicitHeight
          : shown === "error" ? error.height
          : shown === "empty" ? empty.height : 0
    // Its height before the error or the empty state fills the rest of the
    // page's window.
    readonly property real naturalHeight: shown === "skeleton" ? skeleton.implicitHeight
          : shown === "error" ? error.implicitHeight
          : shown === "empty" ? empty.implicitHeight : 0

    CatalogSkeletonGrid {
        id: skeleton
        width: parent.width
        visible: state.shown === "skeleton"
    }
    AppErrorState {
        id: error
        objectName: "catalogError"
        width: parent.width
        visible: state.shown === "error"
        sliver: true
        title: "Algo deu errado"
        message: state.catalog.errorMessage
        onRetry: state.screen.retryCatalog()
    }
    AppEmptyState {
        id: empty
        objectName: "catalogEmpty"
        width: parent.width
        visible: state.shown === "empty"
        sliver: true
        iconName: state.hasSearch ? "search_off" : "video_library"
        title: state.hasSearch ? "Nada encontrado" : "Catalogo vazio por enquanto"
        message: state.hasSearch ? "Tente outro termo ou limpe a busca para voltar ao catalogo."
                                 : "Tente trocar o filtro, limpar a busca ou selecionar outra categoria."
    }
}

import QtQuick
import Telvora

// The title page, for now a stand-in: it names the title and closes with the
// page's result as the real page will ("Voltar" and Escape: whether the
// title is a favorite now, here the opposite of what it was, so that the
// opener's patch can be seen), or goes back to the home with no value
// ("Inicio").
RoutePlaceholder {
    id: page
    objectName: "catalogDetailView"
    required property var item // CatalogItemModel
    required session

    readonly property var result: AppRoutes.catalogDetailResult(!(item && item.isFavorite))

    screenName: item ? item.title : ""
    focus: true
    Navigator.closesOnEscape: true
    Navigator.escapeResult: page.result

    AppOutlinedButton {
        objectName: "detailBackButton"
        text: "Voltar"
        onClicked: page.Navigator.close(page.result)
    }
    AppOutlinedButton {
        objectName: "detailHomeButton"
        text: "Início"
        onClicked: page.Navigator.navigator.popToFirst()
    }
}

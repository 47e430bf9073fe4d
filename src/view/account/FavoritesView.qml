import QtQuick
import Telvora

// The favorites page of the selected profile, a translucent overlay over the
// blurred home: the favorites in three rows ("Filmes", "Series", "TV"), a
// title's page on a click, the removal of a favorite with the star of its
// card. FavoritesViewController decides; this draws. "Voltar" and Escape
// close it.
FocusScope {
    id: view
    objectName: "favoritesView"
    required property var session // AuthSessionModel

    readonly property alias controller: controller
    readonly property LoadFuture _future: controller.future

    focus: true
    Navigator.closesOnEscape: true

    FavoritesViewController {
        id: controller
        objectName: "favoritesController"
        session: view.session
        navigator: view.Navigator.navigator
    }
    Component.onCompleted: controller.reload()

    FavoritesShell {
        anchors.fill: parent
        onBack: view.Navigator.close()
        onRefresh: controller.reload()

        Loader {
            anchors.fill: parent
            sourceComponent: view._future.isFailed ? errorView
                             : !view._future.isReady ? loadingView
                             : controller.isEmpty ? emptyView
                             : sectionsView
        }
    }

    Component {
        id: loadingView
        Item {
            AppLoadingState {
                objectName: "favoritesLoading"
                anchors.centerIn: parent
                message: "Carregando favoritos..."
            }
        }
    }
    Component {
        id: errorView
        Item {
            AppErrorState {
                objectName: "favoritesError"
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                title: "Nao foi possivel carregar favoritos"
                message: view._future.errorMessage
                iconName: "error_outline"
                onRetry: view.controller.reload()
            }
        }
    }
    Component {
        id: emptyView
        AppEmptyState {
            objectName: "favoritesEmpty"
            title: "Favoritos vazio"
            message: "Marque filmes, series ou canais para encontra-los aqui."
            iconName: "star"
        }
    }
    Component {
        id: sectionsView
        Flickable {
            id: scroller
            objectName: "favoritesList"
            contentHeight: sections.height
            flickableDirection: Flickable.VerticalFlick
            clip: true

            Column {
                id: sections
                width: scroller.width
                bottomPadding: 4

                FavoriteSection {
                    objectName: "favoriteSectionMovies"
                    width: parent.width
                    title: "Filmes"
                    model: view.controller.movies
                    controller: view.controller
                }
                FavoriteSection {
                    objectName: "favoriteSectionSeries"
                    width: parent.width
                    title: "Series"
                    model: view.controller.series
                    controller: view.controller
                }
                FavoriteSection {
                    objectName: "favoriteSectionTv"
                    width: parent.width
                    title: "TV"
                    model: view.controller.tv
                    controller: view.controller
                }
            }
        }
    }
}

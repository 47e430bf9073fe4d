import QtQuick
import Telvora

// The title page of one catalog title (a movie, a series or a live channel):
// the loading skeleton until its detail arrives, the error view when it
// cannot be loaded, then the loaded page. Closing it with "Voltar" or Escape
// completes its route with a CatalogDetailResult (whether the title is a
// favorite now); "Inicio" goes back to the first route with no value.
FocusScope {
    id: page
    objectName: "catalogDetailView"
    required property var session // AuthSessionModel
    required property var item    // CatalogItemModel, as the opener knows it

    readonly property alias controller: controller
    readonly property bool _loaded: controller.displayState === CatalogDetailScreenController.Loaded
    readonly property bool _failed: controller.displayState === CatalogDetailScreenController.Failed

    // The loading view binds no key; the error view's Escape leaves with no
    // value, the loaded page's with its result.
    Navigator.closesOnEscape: _loaded || _failed
    Navigator.escapeResult: _loaded ? controller.result : undefined

    function closeDetail() {
        page.Navigator.close(controller.result);
    }
    function goHome() {
        page.Navigator.navigator.popToFirst();
    }

    CatalogDetailScreenController {
        id: controller
        session: page.session
        item: page.item
        navigator: page.Navigator.navigator
        route: page.Navigator.route
    }
    Component.onCompleted: controller.start()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }
    // Nothing under the page takes a click or a wheel turn.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Loader {
        objectName: "detailSkeleton"
        anchors.fill: parent
        active: controller.displayState === CatalogDetailScreenController.Loading
        sourceComponent: DetailSkeleton {
            title: page.item ? page.item.title : ""
            imageUrl: controller.skeletonImageUrl
            onBack: page.Navigator.close()
            onHome: page.goHome()
        }
    }
    Loader {
        objectName: "detailError"
        anchors.fill: parent
        active: page._failed
        sourceComponent: Item {
            AppErrorState {
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                title: page.item ? page.item.title : ""
                message: controller.errorMessage
                iconName: "error_outline"
                onRetry: controller.retry()
            }
            DetailNavigationButtons {
                x: 32
                y: 24
                onBack: page.Navigator.close()
                onHome: page.goHome()
            }
        }
    }
    Loader {
        id: content
        objectName: "detailContent"
        anchors.fill: parent
        active: page._loaded
        focus: true
        sourceComponent: DetailContent {
            controller: page.controller
            session: page.session
            focus: true
            onBack: page.closeDetail()
            onHome: page.goHome()
        }
        onLoaded: page.forceActiveFocus()
    }
}

import QtQuick
import Telvora

// "Em alta no TMDb": the server's shelves of popular titles that the
// catalog holds, as rows of cards of three sizes under a blurred title bar.
// The body is the spinner, the error, the empty state or the shelves, as
// PopularScreenController decides; 5 s after opening the list peeks down
// once. A card opens its title page or plays the title at once. Closed by
// the title bar's home and close buttons; no Escape action, no result.
FocusScope {
    id: view
    objectName: "popularView"
    required property var session // AuthSessionModel

    readonly property alias controller: popularScreen

    function closeScreen() {
        view.Navigator.close();
    }

    PopularScreenController {
        id: popularScreen
        objectName: "popularScreenController"
        session: view.session
        navigator: view.Navigator.navigator
        onPeekRequested: (offset) => {
            if (bodyLoader.item && bodyLoader.item.peekTo)
                bodyLoader.item.peekTo(offset);
        }
    }
    Component.onCompleted: popularScreen.start()
    Component.onDestruction: popularScreen.dispose()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    // Everything under the title bar, which blurs its top.
    Item {
        id: body
        objectName: "popularBody"
        anchors.fill: parent

        Loader {
            id: bodyLoader
            anchors.fill: parent
            sourceComponent: popularScreen.bodyState === PopularScreenController.Loading ? loadingBody
                           : popularScreen.bodyState === PopularScreenController.Failed ? errorBody
                           : popularScreen.bodyState === PopularScreenController.Empty ? emptyBody
                           : shelvesBody
        }
    }

    Component {
        id: loadingBody
        Item {
            AppLoadingState {
                objectName: "popularLoading"
                anchors.centerIn: parent
            }
        }
    }
    Component {
        id: errorBody
        Item {
            AppErrorState {
                objectName: "popularError"
                anchors.centerIn: parent
                title: "Algo deu errado"
                message: popularScreen.popular.errorMessage
                iconName: "error_outline"
                onRetry: popularScreen.retry()
            }
        }
    }
    Component {
        id: emptyBody
        Item {
            AppEmptyState {
                objectName: "popularEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width, implicitWidth)
                height: Math.min(parent.height, implicitHeight)
                title: "Nada em alta por enquanto"
                message: "O cache popular sera preenchido pelo worker diario do TMDb."
                iconName: "local_fire_department"
            }
        }
    }
    Component {
        id: shelvesBody
        PopularShelfList {
            screen: popularScreen
        }
    }

    PopularTitleBar {
        objectName: "popularTitleBar"
        width: parent.width
        screen: popularScreen
        backdrop: body
        // Under the bar nothing moves while the spinner turns.
        backdropStill: popularScreen.bodyState === PopularScreenController.Loading
        onHomeRequested: view.closeScreen()
        onCloseRequested: view.closeScreen()
    }
}

import QtQuick
import Telvora

// The watch history of the selected profile, a translucent overlay over the
// blurred home: one tile per watched entry in the server's order, a search
// the server applies (on Enter, the clear button and "Atualizar"; never
// while typing) and a title's page on a click. HistoryViewController
// decides; this draws. "Voltar" and Escape close it, also from the field.
FocusScope {
    id: view
    objectName: "historyView"
    required property var session // AuthSessionModel

    readonly property alias controller: controller
    readonly property LoadFuture _future: controller.future

    focus: true
    Navigator.closesOnEscape: true

    HistoryViewController {
        id: controller
        objectName: "historyController"
        session: view.session
        navigator: view.Navigator.navigator
    }
    Component.onCompleted: controller.reload()

    HistoryShell {
        anchors.fill: parent
        controller: view.controller
        onBack: view.Navigator.close()

        Loader {
            anchors.fill: parent
            sourceComponent: view._future.isFailed ? errorView
                             : !view._future.isReady ? loadingView
                             : controller.entries.count === 0 ? emptyView
                             : entriesView
        }
    }

    Component {
        id: loadingView
        Item {
            AppLoadingState {
                objectName: "historyLoading"
                anchors.centerIn: parent
                message: "Carregando historico..."
            }
        }
    }
    Component {
        id: errorView
        Item {
            AppErrorState {
                objectName: "historyError"
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                title: "Nao foi possivel carregar o historico"
                message: view._future.errorMessage
                iconName: "error_outline"
                onRetry: view.controller.reload()
            }
        }
    }
    Component {
        id: emptyView
        AppEmptyState {
            objectName: "historyEmpty"
            title: "Historico vazio"
            message: "Nenhum item assistido neste perfil ainda."
            iconName: "history"
        }
    }
    Component {
        id: entriesView
        ListView {
            objectName: "historyList"
            clip: true
            spacing: 10
            boundsBehavior: Flickable.StopAtBounds
            model: controller.entries
            footer: Item { width: 1; height: 4 }

            delegate: HistoryTile {
                required property var item
                objectName: "historyTile"
                width: ListView.view.width
                onTapped: view.controller.openTitle(item)
            }
        }
    }
}

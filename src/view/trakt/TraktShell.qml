import QtQuick
import Telvora

// The Trakt panel in the profile overlays' frame (at most 1120 x 760, black
// at 42 % over the blurred home): the header, then the body the controller
// names (the first read's spinner, its failure with a retry, or the
// scrolling content).
AccountOverlayFrame {
    id: shell
    required property TraktViewController controller

    header: TraktHeader {
        width: parent ? parent.width : 0
        onBack: shell.controller.close()
        onRefresh: shell.controller.reload()
    }

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (shell.controller.body) {
            case TraktViewController.Loading: return loadingView;
            case TraktViewController.Error: return errorView;
            default: return contentView;
            }
        }
    }

    Component {
        id: loadingView
        Item {
            AppLoadingState {
                objectName: "traktLoading"
                anchors.centerIn: parent
                message: "Carregando Trakt..."
            }
        }
    }
    Component {
        id: errorView
        Item {
            AppErrorState {
                objectName: "traktError"
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                title: "Nao foi possivel carregar o Trakt"
                message: shell.controller.future.errorMessage
                iconName: "error_outline"
                onRetry: shell.controller.reload()
            }
        }
    }
    Component {
        id: contentView
        Flickable {
            id: scroller
            objectName: "traktList"
            contentHeight: content.height
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: content
                width: scroller.width
                bottomPadding: 4

                TraktHeaderCard {
                    width: parent.width
                    controller: shell.controller
                }
                Item { width: 1; height: 14 }
                AppFeedbackMessage {
                    objectName: "traktMessage"
                    width: Math.min(implicitWidth, parent.width)
                    visible: shell.controller.hasMessage
                    kind: AppFeedbackKind.Info
                    message: shell.controller.message
                }
                Item { width: 1; height: 14; visible: shell.controller.hasMessage }
                Loader {
                    width: parent.width
                    sourceComponent: {
                        switch (shell.controller.body) {
                        case TraktViewController.NotConfigured: return stateMessage;
                        case TraktViewController.Connected: return connectedPanel;
                        default: return connectPanel;
                        }
                    }
                }
            }
        }
    }
    Component {
        id: stateMessage
        TraktStateMessage {}
    }
    Component {
        id: connectedPanel
        TraktConnectedPanel { controller: shell.controller }
    }
    Component {
        id: connectPanel
        TraktConnectPanel { controller: shell.controller }
    }
}

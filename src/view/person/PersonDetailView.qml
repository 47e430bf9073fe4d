import QtQuick
import Telvora

// The page of one person, opened from a cast card of a title page: the
// opening view until the record arrives, an error view when it cannot be
// loaded, then the record. "Voltar" and Escape close it; "Inicio" goes back to
// the first route. Every state keeps the way back. Its route completes with
// none.
FocusScope {
    id: page
    objectName: "personDetailView"
    required property var session // AuthSessionModel
    required property int tmdbPersonId
    required property string name
    required property var profileUrl // text, or none

    readonly property alias controller: controller

    Navigator.closesOnEscape: true

    function back() {
        page.Navigator.close();
    }
    function goHome() {
        page.Navigator.navigator.popToFirst();
    }

    PersonDetailScreenController {
        id: controller
        objectName: "personScreenController"
        session: page.session
        tmdbPersonId: page.tmdbPersonId
        fallbackName: page.name
        fallbackProfileUrl: page.profileUrl
        navigator: page.Navigator.navigator
        route: page.Navigator.route
    }
    Component.onCompleted: {
        controller.start();
        page.forceActiveFocus();
    }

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
        objectName: "personLoading"
        anchors.fill: parent
        active: controller.displayState === PersonDetailScreenController.Loading
        sourceComponent: Item {
            PersonBackdrop {
                anchors.fill: parent
                imageUrl: controller.loadingImageUrl
            }
            AppLoadingState {
                objectName: "personLoadingState"
                anchors.fill: parent
                message: "Abrindo ficha..."
            }
            FloatingBackButton {
                onBack: page.back()
                onHome: page.goHome()
            }
        }
    }
    Loader {
        objectName: "personError"
        anchors.fill: parent
        active: controller.displayState === PersonDetailScreenController.ConnectionFailed
            || controller.displayState === PersonDetailScreenController.Failed
        sourceComponent: Item {
            readonly property bool _connection: controller.displayState === PersonDetailScreenController.ConnectionFailed
            AppConnectionErrorState {
                objectName: "personConnectionError"
                visible: parent._connection
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                message: controller.errorMessage
                onRetry: controller.retry()
            }
            AppErrorState {
                objectName: "personPlainError"
                visible: !parent._connection
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                title: "Algo deu errado"
                message: "Nao foi possivel carregar a ficha da pessoa."
                iconName: "error_outline"
                onRetry: controller.retry()
            }
            // Not in the error views of the design, which leave no way back
            // but Escape.
            FloatingBackButton {
                onBack: page.back()
                onHome: page.goHome()
            }
        }
    }
    Loader {
        objectName: "personContent"
        anchors.fill: parent
        active: controller.displayState === PersonDetailScreenController.Loaded
        sourceComponent: PersonDetailContent {
            controller: page.controller
            onBack: page.back()
            onHome: page.goHome()
        }
    }
}

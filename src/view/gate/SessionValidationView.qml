import QtQuick
import Telvora

// The gate's full-page status: the pre-home backdrop with a status card for
// the validation step. At the error step it offers a retry and a sign-out.
FocusScope {
    id: view
    objectName: "sessionValidationView"

    required property string title
    required property string message
    required property bool failed

    signal retry()
    signal logout()

    DemoShell {
        anchors.fill: parent
        still: true

        PreHomeStatusCard {
            objectName: "validationCard"
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            title: view.title
            message: view.message
            tone: view.failed ? PreHomeStatusTone.Error : PreHomeStatusTone.Loading
            actions: view.failed ? [retryButton, logoutButton] : []
        }
    }

    AppButton {
        id: retryButton
        objectName: "retryButton"
        text: "Tentar novamente"
        visible: view.failed
        onClicked: view.retry()
    }
    Item {
        id: logoutButton
        implicitHeight: 8 + logoutText.implicitHeight
        height: implicitHeight
        visible: view.failed

        AppTextButton {
            id: logoutText
            objectName: "validationLogoutButton"
            y: 8
            width: parent.width
            text: "Sair"
            onClicked: view.logout()
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Telvora

// A stand-in for a screen that is not built yet: it names the screen and the
// session it was opened with, and offers a sign-out so the way there and
// back can be walked.
FocusScope {
    id: view

    property string screenName
    property var session: null
    property bool startAtList: false
    property bool offerLogout: false

    signal logout()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 10

        AppText {
            objectName: "placeholderTitle"
            Layout.alignment: Qt.AlignHCenter
            text: view.screenName
            font.pixelSize: 28
            font.weight: Font.Black
        }
        AppText {
            objectName: "placeholderAccount"
            Layout.alignment: Qt.AlignHCenter
            color: AppTheme.textSecondary
            text: view.session ? "Conta: " + view.session.account.login : "Sem sessao"
        }
        AppText {
            objectName: "placeholderProfile"
            Layout.alignment: Qt.AlignHCenter
            color: AppTheme.textSecondary
            visible: view.session && view.session.hasSelectedProfile
            text: view.session && view.session.hasSelectedProfile ? "Perfil: " + view.session.selectedProfile.name : ""
        }
        AppText {
            objectName: "placeholderStartAtList"
            Layout.alignment: Qt.AlignHCenter
            color: AppTheme.textSecondary
            text: "startAtList: " + view.startAtList
        }
        AppTextButton {
            objectName: "placeholderLogoutButton"
            Layout.alignment: Qt.AlignHCenter
            visible: view.offerLogout
            text: "Sair"
            onClicked: view.logout()
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Telvora

// A stand-in for a screen opened from the home that is not built yet: it
// names the screen and the session it was opened with, and offers the ways
// back its route has. As a translucent overlay it dims the home under a
// panel; as a page it fills the window.
FocusScope {
    id: view
    property string screenName
    property var session: null
    property bool overlay: false
    default property alias actions: buttons.data

    Rectangle {
        anchors.fill: parent
        color: view.overlay ? Qt.alpha(AppTheme.black, 0.42) : AppTheme.pageBackground
    }
    // A click beside the panel does not reach the home.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 56, 560)
        height: column.implicitHeight + 56
        radius: 22
        color: view.overlay ? Qt.alpha(AppTheme.panel, 0.94) : "transparent"
        border.width: view.overlay ? 1 : 0
        border.color: Qt.alpha(AppTheme.white, 0.08)

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 10

            AppText {
                objectName: "placeholderTitle"
                Layout.alignment: Qt.AlignHCenter
                text: view.screenName
                font.pixelSize: 28
                font.weight: Font.Black
            }
            AppText {
                objectName: "placeholderProfile"
                Layout.alignment: Qt.AlignHCenter
                color: AppTheme.textSecondary
                text: !view.session ? "Sem sessao"
                      : view.session.hasSelectedProfile ? "Perfil: " + view.session.selectedProfile.name
                      : "Conta: " + view.session.account.login
            }
            Row {
                id: buttons
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                spacing: 12
            }
        }
    }
}

import QtQuick
import Telvora

// The Trakt link of the selected profile, a translucent overlay over the
// blurred home: the link by device code, the import of the watched history
// and the review of what Trakt still lacks, row by row or a page at a time.
// TraktViewController decides; this draws and forwards. "Voltar" and Escape
// close it, also from the user name field.
FocusScope {
    id: view
    objectName: "traktView"
    required property var session // AuthSessionModel

    readonly property alias controller: controller

    focus: true
    Navigator.closesOnEscape: false
    Navigator.onEscapePressed: controller.close()

    TraktViewController {
        id: controller
        objectName: "traktController"
        session: view.session
        navigator: view.Navigator.navigator
        route: view.Navigator.route
    }

    TraktShell {
        anchors.fill: parent
        controller: controller
    }
}

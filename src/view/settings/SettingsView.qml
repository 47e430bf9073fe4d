import QtQuick
import Telvora

// The account's settings, a translucent overlay over the blurred home: the
// account's data with the e-mail validation, the profiles with their
// avatars, and the password. SettingsViewController decides; this draws and
// forwards. "Voltar" and Escape close it with the current session, also
// from a text field.
FocusScope {
    id: view
    objectName: "settingsView"
    required property var session // AuthSessionModel
    // Receives the session after each profile change made here.
    property HomeScreenController sessionTarget: null

    readonly property alias controller: controller

    focus: true
    Navigator.closesOnEscape: false
    Navigator.onEscapePressed: controller.closeSettings()

    SettingsViewController {
        id: controller
        objectName: "settingsController"
        session: view.session
        sessionTarget: view.sessionTarget
        navigator: view.Navigator.navigator
        route: view.Navigator.route
    }

    SettingsShell {
        anchors.fill: parent
        controller: controller
    }

    DeleteProfileDialog {
        anchors.fill: parent
        controller: view.controller.profiles
    }
}

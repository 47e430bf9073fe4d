import QtQuick
import QtQuick.Layouts
import Telvora

// Linking a profile: the Trakt user name (editable while no code is out and
// nothing runs), then "Gerar codigo Trakt" or, once a code is out, the code
// with the address to confirm it at.
ColumnLayout {
    id: panel
    objectName: "traktConnectPanel"
    required property TraktViewController controller

    spacing: 14

    SettingsTextField {
        objectName: "traktUsernameField"
        maximumLength: InputLimits.traktUser
        Layout.fillWidth: true
        label: "Usuario Trakt"
        iconName: "alternate_email"
        enabled: panel.controller.usernameFieldEnabled
        value: panel.controller.usernameField
        onEdited: (text) => panel.controller.usernameField = text
    }
    SettingsActionButton {
        objectName: "traktStartButton"
        visible: !panel.controller.hasDeviceAuth
        text: "Gerar codigo Trakt"
        iconName: "qr_code"
        busy: panel.controller.busy
        busySize: 18
        enabled: !panel.controller.busy
        onClicked: panel.controller.start()
    }
    TraktDeviceCodePanel {
        Layout.fillWidth: true
        visible: panel.controller.hasDeviceAuth
        controller: panel.controller
    }
}

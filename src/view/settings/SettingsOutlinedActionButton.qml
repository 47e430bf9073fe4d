import QtQuick
import Telvora

// The theme's outlined button whose icon gives way to a spinner (`busySize`)
// while `busy`; the label stays, so the button keeps its width.
AppOutlinedButton {
    id: control
    property bool busy: false
    property real busySize: 22
    property real busyStrokeWidth: 2

    contentItem: SettingsButtonContent { button: control }
}

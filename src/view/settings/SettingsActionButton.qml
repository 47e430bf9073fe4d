import QtQuick
import Telvora

// The theme's filled button whose icon gives way to a spinner (`busySize`)
// while `busy`; the label stays, so the button keeps its width.
AppButton {
    id: control

    contentItem: SettingsButtonContent { button: control }
}

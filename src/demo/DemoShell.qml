import QtQuick
import Telvora

// The backdrop of a screen before the home: the animated demo catalogue under
// a dark veil, with the screen's own content (the children) in front.
// DemoGlassPanels inside find `glassSource`, the picture they frost, and
// `glassSourceChanging`, true while that picture changes step by step (a
// cross-fade), each step said by `glassSourceStepping` (with how far the new picture
// has come in) just before it is set.
Item {
    id: shell
    default property alias content: contentArea.data
    readonly property Item glassSource: scene
    readonly property bool glassSourceChanging: scene.crossFading
    signal glassSourceStepping(real amount)
    readonly property alias backdrop: scene

    DemoBackdrop {
        id: scene
        objectName: "demoBackdrop"
        onStepping: (amount) => shell.glassSourceStepping(amount)
        anchors.fill: parent
        veil: Qt.alpha(AppTheme.backdropGround, 0.42)
    }

    Item {
        id: contentArea
        anchors.fill: parent
    }
}

import QtQuick
import Telvora

// The backdrop of a screen before the home: the animated demo catalogue under
// a dark veil, with the screen's own content (the children) in front.
// DemoGlassPanels inside find `glassSource`, the picture they frost, and
// `glassSourceChanging`, true while that picture changes every frame.
Item {
    id: shell
    default property alias content: contentArea.data
    readonly property Item glassSource: scene
    readonly property bool glassSourceChanging: scene.crossFading
    readonly property alias backdrop: scene

    DemoBackdrop {
        id: scene
        objectName: "demoBackdrop"
        anchors.fill: parent
        veil: Qt.alpha(AppTheme.backdropGround, 0.42)
    }

    Item {
        id: contentArea
        anchors.fill: parent
    }
}

import QtQuick
import Telvora

// The backdrop of a screen before the home: the animated demo catalogue under
// a dark veil, with the screen's own content (the children) in front.
// DemoGlassPanels inside find `glassSource`, the picture they frost.
Item {
    id: shell
    default property alias content: contentArea.data
    readonly property Item glassSource: scene
    readonly property alias backdrop: backdrop

    Item {
        id: scene
        anchors.fill: parent

        DemoBackdrop {
            id: backdrop
            objectName: "demoBackdrop"
            anchors.fill: parent
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.alpha(AppTheme.backdropGround, 0.42)
        }
    }

    Item {
        id: contentArea
        anchors.fill: parent
    }
}

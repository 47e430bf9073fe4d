import QtQuick
import Telvora

// The backdrop of a screen before the home: the animated demo catalogue under
// a dark veil, with the screen's own content (the children) in front.
// DemoGlassPanels inside find `glassSource`, the picture they frost, and
// `glassSourceChanging`, true while that picture changes step by step (a
// cross-fade), each step said by `glassSourceStepping` (with how far the new picture
// has come in) just before it is set.
//
// A page that stands still while something small on it moves (a spinner)
// sets `still`: between cross-fades the backdrop and the content are then
// drawn once into one layer, and each step of what moves lays that finished
// picture and redraws only what is in `foreground`, which lies above it.
// What steps there (the spinner, the cross-fades) steps together at
// `stillStepInterval`.
// A page with a text cursor leaves it off: each blink would draw the whole
// page again into the layer.
Item {
    id: shell
    default property alias content: contentArea.data
    property bool still: false
    // The pace of everything that steps on a still page: about 8 steps a
    // second, since each step still lays the whole window once.
    readonly property int stillStepInterval: 132
    readonly property alias foreground: foregroundArea
    readonly property Item glassSource: scene
    readonly property bool glassSourceChanging: scene.crossFading
    signal glassSourceStepping(real amount)
    readonly property alias backdrop: scene

    Item {
        id: page
        objectName: "demoPage"
        anchors.fill: parent
        layer.enabled: shell.still && !scene.crossFading

        DemoBackdrop {
            id: scene
            objectName: "demoBackdrop"
            onStepping: (amount) => shell.glassSourceStepping(amount)
            anchors.fill: parent
            veil: Qt.alpha(AppTheme.backdropGround, 0.42)
            fadeStepInterval: shell.still ? shell.stillStepInterval : 0
        }

        Item {
            id: contentArea
            anchors.fill: parent
        }
    }

    Item {
        id: foregroundArea
        objectName: "demoForeground"
        anchors.fill: parent
    }
}

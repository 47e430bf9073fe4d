import QtQuick
import QtQuick.Controls
import Telvora

// The player's sliders (seek bar, volume): an accent track of `trackHeight`
// on white at 24 %, a round thumb of `thumbRadius` with a faint halo of
// `haloRadius` while hovered or pressed. Never takes the keyboard focus.
Slider {
    id: slider
    property real trackHeight: 6
    property real thumbRadius: 7
    property real haloRadius: 18

    focusPolicy: Qt.NoFocus
    padding: 0
    leftPadding: thumbRadius
    rightPadding: thumbRadius
    implicitHeight: haloRadius * 2

    background: Item {
        x: slider.leftPadding
        y: (slider.height - height) / 2
        width: slider.availableWidth
        height: slider.trackHeight

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.alpha(AppTheme.white, 0.24)
        }
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: slider.enabled ? AppTheme.accent : Qt.alpha(AppTheme.accent, 0.6)
        }
    }

    handle: Item {
        x: slider.leftPadding + slider.visualPosition * slider.availableWidth - width / 2
        y: (slider.height - height) / 2
        width: slider.haloRadius * 2
        height: slider.haloRadius * 2

        Rectangle {
            anchors.centerIn: parent
            width: parent.width
            height: parent.height
            radius: width / 2
            color: AppTheme.accent
            opacity: slider.pressed ? 0.2 : slider.hovered ? 0.1 : 0
        }
        AppShadow {
            anchors.centerIn: parent
            width: slider.thumbRadius * 2
            height: slider.thumbRadius * 2
            radius: slider.thumbRadius
            offsetY: slider.pressed ? 2 : 1
            blur: slider.pressed ? 6 : 2
            color: Qt.alpha(AppTheme.black, 0.35)
            visible: slider.enabled
        }
        Rectangle {
            anchors.centerIn: parent
            width: slider.thumbRadius * 2
            height: slider.thumbRadius * 2
            radius: slider.thumbRadius
            color: slider.enabled ? AppTheme.accent : Qt.alpha(AppTheme.accent, 0.6)
        }
    }
}

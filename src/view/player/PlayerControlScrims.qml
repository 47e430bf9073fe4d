import QtQuick
import Telvora

// The shading behind the controls: 88 px from the top edge down and 164 px
// from the bottom edge up, fading out with the controls. They take no input.
Item {
    id: scrims
    property bool shown: true

    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 88
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.alpha(AppTheme.black, 0.72) }
            GradientStop { position: 0.5; color: Qt.alpha(AppTheme.black, 0.36) }
            GradientStop { position: 1.0; color: Qt.alpha(AppTheme.black, 0) }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 164
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.alpha(AppTheme.black, 0) }
            GradientStop { position: 0.5; color: AppTheme.shadeLight }
            GradientStop { position: 1.0; color: Qt.alpha(AppTheme.black, 0.78) }
        }
    }
}

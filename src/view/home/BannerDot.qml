import QtQuick
import QtQuick.Controls
import Telvora

// A slide's dot under the banner: a long accent bar for the current slide, a
// short pale one for the others. A press goes to its slide.
Item {
    id: dot
    property bool current: false
    signal pressed()

    implicitWidth: bar.width + 8
    implicitHeight: bar.height + 16

    Rectangle {
        id: bar
        anchors.centerIn: parent
        width: dot.current ? 28 : 8
        height: 8
        radius: 4
        color: dot.current ? AppTheme.accent : Qt.alpha(AppTheme.white, 0.55)
        Behavior on width { NumberAnimation { duration: 180 } }
        Behavior on color { ColorAnimation { duration: 180 } }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: dot.pressed()
    }

    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: "Ir para banner"
}

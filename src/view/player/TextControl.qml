import QtQuick
import QtQuick.Controls
import Telvora

// A player control whose face is a short text (weight 900): the speed and
// the quality buttons. Never takes the keyboard focus.
Item {
    id: control
    property string label
    property string tooltip
    signal activated()

    implicitWidth: Math.max(48, text.implicitWidth + 24)
    implicitHeight: 42

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: AppTheme.white
        opacity: tap.pressed ? 0.16 : tap.containsMouse ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    AppText {
        id: text
        objectName: "label"
        anchors.centerIn: parent
        text: control.label
        font.weight: Font.Black
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.activated()
    }

    ToolTip.visible: tap.containsMouse && tooltip.length > 0
    ToolTip.delay: 500
    ToolTip.text: control.tooltip
}

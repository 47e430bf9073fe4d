import QtQuick
import QtQuick.Templates as T
import Telvora

// The text input of the program's theme: filled with the input colour, an
// outlined border of radius 14 (1 px, the accent while focused) and a label
// that rests inside the field and floats onto the border once the field is
// focused or holds text. `placeholderText` is the hint under a floating label.
T.TextField {
    id: control
    property string label

    readonly property bool _floating: label.length === 0 || activeFocus || length > 0 || preeditText.length > 0
    readonly property color _onSurfaceDisabled: Qt.rgba(Theme.surfaceText.r, Theme.surfaceText.g, Theme.surfaceText.b, 0.38)

    implicitWidth: 280
    implicitHeight: 56
    leftPadding: 16
    rightPadding: 16
    topPadding: 16
    bottomPadding: 16
    verticalAlignment: TextInput.AlignVCenter
    font.family: Theme.fontFamily
    font.pixelSize: 16
    color: enabled ? Theme.surfaceText : _onSurfaceDisabled
    selectionColor: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.4)
    selectedTextColor: Theme.surfaceText
    placeholderTextColor: Theme.surfaceTextVariant
    passwordCharacter: "\u2022"
    hoverEnabled: true

    cursorDelegate: Rectangle {
        width: 2
        color: Theme.primary
        visible: control.activeFocus && control.cursorVisible && !control.readOnly
    }

    Text {
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: control._floating && control.length === 0 && control.preeditText.length === 0
    }

    background: Item {
        implicitWidth: 280
        implicitHeight: 56

        Rectangle {
            anchors.fill: parent
            radius: Theme.inputRadius
            color: Theme.inputFill
            border.width: 1
            border.color: control.activeFocus ? Theme.focused : Theme.border
        }

        // Opens the border where the floating label sits on it.
        Rectangle {
            x: labelText.x - 4
            y: 0
            width: labelText.width * labelText.scale + 8
            height: 1
            color: Theme.inputFill
            visible: control.label.length > 0 && control._floating
        }

        Text {
            id: labelText
            x: control.leftPadding
            y: control._floating ? -height * scale / 2 : (parent.height - height) / 2
            transformOrigin: Item.TopLeft
            scale: control._floating ? 0.75 : 1
            text: control.label
            visible: text.length > 0
            font.family: Theme.fontFamily
            font.pixelSize: 16
            color: !control.enabled ? control._onSurfaceDisabled
                   : control.activeFocus ? Theme.primary : Theme.surfaceTextVariant
            Behavior on y { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
            Behavior on scale { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
        }
    }
}

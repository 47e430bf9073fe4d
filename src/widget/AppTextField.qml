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
    readonly property color _onSurfaceDisabled: AppTheme.disabledContent

    implicitWidth: 280
    implicitHeight: 56
    leftPadding: 16
    rightPadding: 16
    topPadding: 16
    bottomPadding: 16
    verticalAlignment: TextInput.AlignVCenter
    font.family: AppTheme.fontFamily
    font.pixelSize: 16
    color: enabled ? AppTheme.onSurface : _onSurfaceDisabled
    selectionColor: Qt.alpha(AppTheme.primary, 0.4)
    selectedTextColor: AppTheme.onSurface
    placeholderTextColor: AppTheme.onSurfaceVariant
    passwordCharacter: "\u2022"
    hoverEnabled: true

    cursorDelegate: Rectangle {
        width: 2
        color: AppTheme.primary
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
            radius: AppTheme.inputRadius
            color: AppTheme.inputFill
            border.width: AppTheme.inputBorderWidth
            border.color: control.activeFocus ? AppTheme.inputFocusedBorder : AppTheme.inputBorder
        }

        // Opens the border where the floating label sits on it.
        Rectangle {
            x: labelText.x - 4
            y: 0
            width: labelText.width * labelText.scale + 8
            height: 1
            color: AppTheme.inputFill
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
            font.family: AppTheme.fontFamily
            font.pixelSize: 16
            color: !control.enabled ? control._onSurfaceDisabled
                   : control.activeFocus ? AppTheme.primary : AppTheme.onSurfaceVariant
            Behavior on y { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
            Behavior on scale { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
        }
    }
}

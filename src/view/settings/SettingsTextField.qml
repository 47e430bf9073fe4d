import QtQuick
import QtQuick.Controls
import Telvora

// A settings text field: the theme's field with a leading icon (if named) and an
// optional trailing mark (`trailing`). It shows `value` (the controller's
// text) and hands every edit to `edited`; when the controller keeps
// something else than what was typed (the code field's filter), or changes
// the text itself (a reload, a field cleared after a save), the field shows
// the controller's text.
AppTextField {
    id: field
    property string value
    property string iconName
    property alias trailing: trailingSlot.data
    signal edited(string text)

    // The width at which the resting label ends clear of the field's border
    // (it may reach into the right padding when nothing trails).
    readonly property real labelRoom: leftPadding + labelMetrics.advanceWidth
                                      + (trailingSlot.children.length > 0 ? rightPadding : 4)

    leftPadding: iconName.length > 0 ? 48 : 16
    rightPadding: trailingSlot.children.length > 0 ? 48 : 16
    selectByMouse: true

    function _showValue() {
        if (field.text !== field.value)
            field.text = field.value;
    }
    Component.onCompleted: _showValue()
    onValueChanged: _showValue()
    onTextEdited: {
        field.edited(field.text);
        field._showValue();
    }

    TextMetrics {
        id: labelMetrics
        font.family: AppTheme.fontFamily
        font.pixelSize: 16
        text: field.label
    }
    AppIcon {
        x: 16
        visible: field.iconName.length > 0
        anchors.verticalCenter: parent.verticalCenter
        name: field.iconName
        size: 20
        color: field.activeFocus ? AppTheme.accent : AppTheme.textSecondary
    }
    Item {
        id: trailingSlot
        x: field.width - 16 - width
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}

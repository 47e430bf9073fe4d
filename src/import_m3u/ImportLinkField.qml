import QtQuick
import QtQuick.Templates as T
import Telvora

// The playlist link's input: the look of AppTextField (the input fill, a
// 1 px border that takes the accent while focused, a label resting inside
// that floats onto the border) over one to three wrapped lines; a longer
// link scrolls inside those three.
Item {
    id: field
    property string label
    property string placeholderText
    property alias text: area.text
    readonly property alias textArea: area
    readonly property int maximumLines: 3

    readonly property bool _floating: label.length === 0 || area.activeFocus || area.length > 0
                                      || area.preeditText.length > 0
    readonly property real _lineHeight: metrics.height
    readonly property real _padding: 16

    implicitWidth: 280
    implicitHeight: Math.max(56, Math.min(Math.max(area.contentHeight, _lineHeight), maximumLines * _lineHeight)
                                 + 2 * _padding)

    FontMetrics {
        id: metrics
        font: area.font
    }

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.inputRadius
        color: AppTheme.inputFill
        border.width: AppTheme.inputBorderWidth
        border.color: area.activeFocus ? AppTheme.inputFocusedBorder : AppTheme.inputBorder
    }
    // Opens the border where the floating label sits on it.
    Rectangle {
        x: labelText.x - 4
        y: 0
        width: labelText.width * labelText.scale + 8
        height: 1
        color: AppTheme.inputFill
        visible: field.label.length > 0 && field._floating
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.leftMargin: field._padding
        anchors.rightMargin: field._padding
        // A single line sits in the middle of the field.
        anchors.topMargin: Math.max(field._padding, (field.height - Math.min(Math.max(area.contentHeight, field._lineHeight),
                                                                             field.maximumLines * field._lineHeight)) / 2)
        anchors.bottomMargin: field._padding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        T.TextArea.flickable: T.TextArea {
            id: area
            objectName: "linkTextArea"
            padding: 0
            leftPadding: 0
            rightPadding: 0
            topPadding: 0
            bottomPadding: 0
            wrapMode: TextEdit.Wrap
            font.family: AppTheme.fontFamily
            font.pixelSize: 16
            color: enabled ? AppTheme.onSurface : AppTheme.disabledContent
            selectionColor: Qt.alpha(AppTheme.primary, 0.4)
            selectedTextColor: AppTheme.onSurface
            hoverEnabled: true
            background: null

            cursorDelegate: Rectangle {
                width: 2
                color: AppTheme.primary
                visible: area.activeFocus && area.cursorVisible && !area.readOnly
            }

            Text {
                width: area.width
                text: field.placeholderText
                font: area.font
                color: AppTheme.onSurfaceVariant
                elide: Text.ElideRight
                visible: field._floating && area.length === 0 && area.preeditText.length === 0
            }
        }
    }

    Text {
        id: labelText
        x: field._padding
        y: field._floating ? -height * scale / 2 : (field.height - height) / 2
        transformOrigin: Item.TopLeft
        scale: field._floating ? 0.75 : 1
        text: field.label
        visible: text.length > 0
        font.family: AppTheme.fontFamily
        font.pixelSize: 16
        color: !field.enabled ? AppTheme.disabledContent
               : area.activeFocus ? AppTheme.primary : AppTheme.onSurfaceVariant
        Behavior on y { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
    }

    // A click anywhere on the field puts the cursor in it.
    TapHandler {
        onTapped: area.forceActiveFocus()
    }
}

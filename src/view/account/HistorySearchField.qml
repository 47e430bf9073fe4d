import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Telvora

// The history's dense search field, 330 px wide: a search icon, the hint
// "Buscar no historico" and, while it holds text, a button that clears it.
// Typing only edits the text (`edited`); Enter sends `submitted`, the button
// `cleared`. Escape is left to the page, which closes on it.
T.TextField {
    id: field
    signal edited(string text)
    signal submitted()
    signal cleared()

    implicitWidth: 330
    implicitHeight: 40
    leftPadding: 40
    rightPadding: clearButton.visible ? 38 : 14
    verticalAlignment: TextInput.AlignVCenter
    font.family: AppTheme.fontFamily
    font.pixelSize: 14
    color: AppTheme.textPrimary
    selectionColor: Qt.alpha(AppTheme.accent, 0.4)
    selectedTextColor: AppTheme.textPrimary
    placeholderText: "Buscar no historico"
    placeholderTextColor: AppTheme.textSecondary
    selectByMouse: true
    hoverEnabled: true
    maximumLength: InputLimits.search

    onTextEdited: field.edited(field.text)
    onAccepted: field.submitted()

    cursorDelegate: Rectangle {
        width: 2
        color: AppTheme.accent
        visible: field.activeFocus && field.cursorVisible
    }

    background: Rectangle {
        implicitWidth: 330
        implicitHeight: 40
        radius: 12
        color: AppTheme.inputFill
        border.width: 1
        border.color: field.activeFocus ? AppTheme.inputFocusedBorder : AppTheme.inputBorder

        AppIcon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 20
            color: AppTheme.textSecondary
        }
    }

    AppText {
        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        height: field.height
        verticalAlignment: Text.AlignVCenter
        text: field.placeholderText
        color: field.placeholderTextColor
        font: field.font
        elide: Text.ElideRight
        visible: field.length === 0 && field.preeditText.length === 0
    }

    Item {
        id: clearButton
        objectName: "historyClearSearchButton"
        x: field.width - width - 6
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        height: 30
        visible: field.length > 0

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: AppTheme.white
            opacity: clearTap.pressed ? 0.12 : clearTap.containsMouse ? 0.06 : 0
        }
        AppIcon {
            anchors.centerIn: parent
            name: "close"
            size: 18
            color: AppTheme.textSecondary
        }
        MouseArea {
            id: clearTap
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.ArrowCursor
            onClicked: field.cleared()
        }
        ToolTip.visible: clearTap.containsMouse
        ToolTip.delay: 500
        ToolTip.text: "Limpar busca"
    }
}

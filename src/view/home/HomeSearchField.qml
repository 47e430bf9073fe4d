import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Telvora

// The home's dense search field: a search icon, the hint "Buscar no catalogo"
// and, while it holds text, a button that clears it. `searched(text)` is sent
// for every change the user makes (typing, the clear button, Escape), never
// for clear(), with which the home empties it for a filter change.
T.TextField {
    id: field
    signal searched(string text)

    function clear() {
        field.text = "";
    }

    implicitWidth: 420
    implicitHeight: 40
    leftPadding: 40
    rightPadding: clearButton.visible ? 38 : 14
    verticalAlignment: TextInput.AlignVCenter
    font.family: AppTheme.fontFamily
    font.pixelSize: 14
    color: AppTheme.textPrimary
    selectionColor: Qt.alpha(AppTheme.accent, 0.4)
    selectedTextColor: AppTheme.textPrimary
    placeholderText: "Buscar no catalogo"
    placeholderTextColor: AppTheme.textSecondary
    selectByMouse: true
    hoverEnabled: true
    maximumLength: InputLimits.search

    onTextEdited: field.searched(field.text)
    Keys.onEscapePressed: (event) => {
        if (field.text.length === 0) {
            event.accepted = false;
            return;
        }
        field.text = "";
        field.searched("");
        event.accepted = true;
    }

    cursorDelegate: Rectangle {
        width: 2
        color: AppTheme.accent
        visible: field.activeFocus && field.cursorVisible
    }

    background: Rectangle {
        implicitWidth: 420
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
        objectName: "clearSearchButton"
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
            onClicked: {
                field.text = "";
                field.searched("");
            }
        }
        ToolTip.visible: clearTap.containsMouse
        ToolTip.delay: 500
        ToolTip.text: "Limpar busca"
    }
}

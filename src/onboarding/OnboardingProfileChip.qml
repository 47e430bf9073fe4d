import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvora

// One profile of the account: its name (a tap picks it), an edit and a
// delete button. The chosen one is tinted with the accent. From the
// keyboard the chip and then its two buttons come in turn with Tab; Enter or
// Space on the chip picks it.
Rectangle {
    id: chip
    required property var profile
    property bool chosen: false
    // Off while something covers the chip (the delete dialog): the tips are
    // popups and would be drawn over it.
    property bool tipsShown: true
    signal picked()
    signal editRequested()
    signal deleteRequested()

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 44
    radius: 22
    color: chosen ? Qt.alpha(AppTheme.accent, 0.18) : AppTheme.frost
    border.width: 1
    border.color: chosen ? Qt.alpha(AppTheme.accent, 0.60) : AppTheme.frostStrong

    activeFocusOnTab: true

    function _pick(event) {
        event.accepted = true;
        chip.picked();
    }
    Keys.onReturnPressed: (event) => chip._pick(event)
    Keys.onEnterPressed: (event) => chip._pick(event)
    Keys.onSpacePressed: (event) => chip._pick(event)

    TapHandler {
        onTapped: chip.picked()
    }
    FocusRing {
        target: chip
        radius: chip.radius + gap
    }
    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 16
        spacing: 4

        AppText {
            objectName: "profileChipName"
            text: chip.profile.name
            font.weight: Font.Black
        }
        Item { implicitWidth: 6 }
        ToolButton {
            id: editButton
            objectName: "profileChipEdit"
            implicitWidth: 30
            implicitHeight: 30
            ToolTip.visible: hovered && chip.tipsShown
            ToolTip.text: "Editar"
            contentItem: AppIcon { name: "edit"; size: 18; color: AppTheme.textSecondary }
            background: Item {
                FocusRing { gap: 0; radius: width / 2; visible: editButton.visualFocus }
            }
            onClicked: chip.editRequested()
        }
        ToolButton {
            id: deleteButton
            objectName: "profileChipDelete"
            implicitWidth: 30
            implicitHeight: 30
            ToolTip.visible: hovered && chip.tipsShown
            ToolTip.text: "Excluir"
            contentItem: AppIcon { name: "delete_outline"; size: 18; color: AppTheme.textSecondary }
            background: Item {
                FocusRing { gap: 0; radius: width / 2; visible: deleteButton.visualFocus }
            }
            onClicked: chip.deleteRequested()
        }
    }
}

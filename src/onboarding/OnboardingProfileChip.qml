import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvora

// One profile of the account: its name (a tap picks it), an edit and a
// delete button. The chosen one is tinted with the accent.
Rectangle {
    id: chip
    required property var profile
    property bool chosen: false
    signal picked()
    signal editRequested()
    signal deleteRequested()

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 44
    radius: 22
    color: chosen ? Qt.alpha(AppTheme.accent, 0.18) : Qt.alpha(AppTheme.white, 0.06)
    border.width: 1
    border.color: chosen ? Qt.alpha(AppTheme.accent, 0.60) : Qt.alpha(AppTheme.white, 0.12)

    TapHandler {
        onTapped: chip.picked()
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
            objectName: "profileChipEdit"
            implicitWidth: 30
            implicitHeight: 30
            ToolTip.visible: hovered
            ToolTip.text: "Editar"
            contentItem: AppIcon { name: "edit"; size: 18; color: AppTheme.textSecondary }
            background: Item {}
            onClicked: chip.editRequested()
        }
        ToolButton {
            objectName: "profileChipDelete"
            implicitWidth: 30
            implicitHeight: 30
            ToolTip.visible: hovered
            ToolTip.text: "Excluir"
            contentItem: AppIcon { name: "delete_outline"; size: 18; color: AppTheme.textSecondary }
            background: Item {}
            onClicked: chip.deleteRequested()
        }
    }
}

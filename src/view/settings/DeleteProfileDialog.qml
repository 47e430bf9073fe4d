import QtQuick
import QtQuick.Layouts
import Telvora

// Asks before a profile is deleted, over the whole overlay, while the
// controller has a pending deletion: "Excluir perfil", the question, and
// "Cancelar" and "Excluir". Escape and a press beside the card cancel. It
// takes the keyboard focus while shown and gives it back to the overlay.
Item {
    id: dialog
    required property SettingsProfilesController controller

    readonly property bool open: controller.pendingDeletion !== undefined

    visible: open
    onOpenChanged: {
        if (open)
            card.forceActiveFocus();
        else if (card.activeFocus && parent)
            parent.forceActiveFocus();
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(AppTheme.black, 0.45)
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onPressed: dialog.controller.answerDeleteProfile(false)
        onWheel: (wheel) => wheel.accepted = true
    }

    AppShadow {
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: card.radius
        blur: 40
        offsetY: 14
        color: Qt.alpha(AppTheme.black, 0.45)
    }
    Rectangle {
        id: card
        objectName: "settingsDeleteDialog"
        anchors.centerIn: parent
        width: Math.min(420, dialog.width - 56)
        height: content.implicitHeight + 48
        radius: 18
        color: AppTheme.panel
        border.width: 1
        border.color: AppTheme.frostMedium

        Keys.onEscapePressed: (event) => {
            dialog.controller.answerDeleteProfile(false);
            event.accepted = true;
        }
        // Presses on the card stay on it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        ColumnLayout {
            id: content
            x: 24
            y: 24
            width: card.width - 48
            spacing: 10

            AppText {
                Layout.fillWidth: true
                text: "Excluir perfil"
                font.pixelSize: 20
                font.weight: Font.Black
            }
            AppText {
                objectName: "settingsDeleteQuestion"
                Layout.fillWidth: true
                text: dialog.controller.deleteQuestion
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 12
                spacing: 8

                AppTextButton {
                    objectName: "settingsDeleteCancelButton"
                    text: "Cancelar"
                    onClicked: dialog.controller.answerDeleteProfile(false)
                }
                AppButton {
                    objectName: "settingsDeleteConfirmButton"
                    text: "Excluir"
                    iconName: "delete"
                    onClicked: dialog.controller.answerDeleteProfile(true)
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvora

// The device code in one row: the code in a box (selectable, so that it can
// be copied), the address to enter it at as a link that opens the browser,
// and "Ja autorizei" once the user has confirmed it there.
RowLayout {
    id: panel
    objectName: "traktDeviceCodePanel"
    required property TraktViewController controller

    spacing: 16

    Rectangle {
        Layout.preferredWidth: codeColumn.implicitWidth + 36
        Layout.preferredHeight: codeColumn.implicitHeight + 24
        radius: 14
        color: AppTheme.frostLight
        border.width: 1
        border.color: AppTheme.frostMedium

        Column {
            id: codeColumn
            x: 18
            y: 12
            spacing: 2

            AppText {
                text: "Codigo"
                font.pixelSize: 12
                font.weight: Font.Bold
                color: AppTheme.textSecondary
            }
            TextInput {
                objectName: "traktUserCode"
                text: panel.controller.userCode
                readOnly: true
                selectByMouse: true
                color: AppTheme.textPrimary
                selectionColor: Qt.alpha(AppTheme.primary, 0.4)
                selectedTextColor: AppTheme.onSurface
                font.family: AppTheme.fontFamily
                font.pixelSize: 28
                font.weight: Font.Black
                font.letterSpacing: 2
            }
        }
    }
    // As wide as the address and its icon, narrower (the address cut) when
    // the row has no room for it.
    Item {
        objectName: "traktVerificationLink"
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        implicitWidth: address.implicitWidth + link.spacing + openIcon.width
        implicitHeight: Math.max(address.implicitHeight, openIcon.height)

        Row {
            id: link
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            AppText {
                id: address
                objectName: "traktVerificationUrl"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, link.parent.width - openIcon.width - link.spacing)
                text: panel.controller.verificationUrl
                color: AppTheme.accent
                font.underline: true
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppIcon {
                id: openIcon
                anchors.verticalCenter: parent.verticalCenter
                name: "open_in_new"
                size: 18
                color: AppTheme.accent
            }
        }
        MouseArea {
            id: linkTap
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: panel.controller.openVerificationUrl()
        }
        ToolTip.visible: linkTap.containsMouse
        ToolTip.delay: 300
        ToolTip.text: "Abrir site do Trakt"
    }
    Item { Layout.fillWidth: true }
    AppButton {
        objectName: "traktCompleteButton"
        text: "Ja autorizei"
        iconName: "verified"
        enabled: !panel.controller.busy
        onClicked: panel.controller.complete()
    }
}

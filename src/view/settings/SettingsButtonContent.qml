import QtQuick
import Telvora

// The content of a settings action button (`button`): its icon, or while
// `button.busy` a spinner of `button.busySize` in the icon's place, beside
// the label, which stays, so the button keeps its width.
Item {
    id: content
    required property var button // AppButton, AppOutlinedButton

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(content.button.iconSize, content.button.busySize)
            height: width
            visible: content.button.iconName.length > 0 || content.button.busy
            AppIcon {
                anchors.centerIn: parent
                visible: !content.button.busy
                name: content.button.iconName
                size: content.button.iconSize
                color: content.button._foreground
            }
            AppSpinner {
                objectName: "buttonSpinner"
                anchors.centerIn: parent
                visible: content.button.busy
                size: content.button.busySize
                strokeWidth: content.button.busyStrokeWidth
                color: content.button._foreground
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: content.button.text
            font: content.button.font
            color: content.button._foreground
            elide: Text.ElideRight
        }
    }
}

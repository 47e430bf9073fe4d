import QtQuick
import Telvora

// The shared waiting view: a spinner over a message, centred in its space.
Item {
    id: root
    property string message

    readonly property real _naturalWidth: Math.max(28, messageText.implicitWidth)

    implicitWidth: _naturalWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: root.width > 0 ? Math.min(root._naturalWidth, root.width) : root._naturalWidth
        spacing: 14

        AppSpinner {
            objectName: "spinner"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 28
            strokeWidth: 2
        }
        AppText {
            id: messageText
            objectName: "message"
            width: parent.width
            text: root.message
            color: AppTheme.textSecondary
            wrapMode: Text.Wrap
        }
    }
}

import QtQuick
import Telvora

// What shows in place of "Buffering..." once the stream could not be played:
// an error icon and the text in the same box on black at 42 %.
Item {
    id: notice
    required property string text

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: AppTheme.shadeLight
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 12

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "error_outline"
            size: 20
            color: AppTheme.textPrimary
        }
        AppText {
            objectName: "playerFailureText"
            anchors.verticalCenter: parent.verticalCenter
            text: notice.text
        }
    }
}

import QtQuick
import Telvora

// Under the status card while the recovered catalog is being prepared: a
// sparkle, the seconds left and a 6 px bar of the time gone.
Column {
    id: line
    required property string text
    required property real progress

    spacing: 10

    Row {
        spacing: 8
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "auto_awesome"
            size: 18
            color: AppTheme.statusSuccess
        }
        AppText {
            objectName: "preparationText"
            anchors.verticalCenter: parent.verticalCenter
            text: line.text
        }
    }
    Rectangle {
        objectName: "preparationBar"
        width: line.width
        height: 6
        radius: 3
        color: AppTheme.hairline
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, line.progress))
            height: parent.height
            radius: parent.radius
            color: AppTheme.statusSuccess
        }
    }
}

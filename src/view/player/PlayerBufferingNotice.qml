import QtQuick
import Telvora

// "Buffering...": a small spinner and the word in a box on black at 42 %.
Item {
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

        AppSpinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            strokeWidth: 2
            color: AppTheme.textPrimary
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Buffering..."
        }
    }
}

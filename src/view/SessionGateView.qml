import QtQuick
import QtQuick.Controls
import Telvora

// The first screen after the update gate.
Rectangle {
    color: AppTheme.pageBackground

    Label {
        objectName: "sessionGateTitle"
        anchors.centerIn: parent
        text: "Telvora 2.0"
        color: AppTheme.textPrimary
        font.pixelSize: 28
        font.weight: Font.Black
    }
}

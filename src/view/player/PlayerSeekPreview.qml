import QtQuick
import Telvora

// Where a drag or a burst of arrow keys will seek to: "Ir para 12:34".
Item {
    property string text

    implicitWidth: label.implicitWidth + 32
    implicitHeight: label.implicitHeight + 18

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.alpha(AppTheme.black, 0.68)
    }
    AppText {
        id: label
        objectName: "seekPreviewText"
        anchors.centerIn: parent
        text: parent.text
        font.pixelSize: 16
        font.weight: Font.Black
    }
}

import QtQuick
import Telvora

// A popular title's rank ("#3") on a dark pill.
Rectangle {
    property alias text: label.text

    implicitWidth: label.implicitWidth + 20
    implicitHeight: 28
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.alpha(AppTheme.black, 0.46)

    AppText {
        id: label
        objectName: "popularRankText"
        anchors.centerIn: parent
        font.pixelSize: 13
        font.weight: Font.Black
    }
}

import QtQuick
import Telvora

// How reliable a review row's match is: "Confiavel" in the success colour
// on a tint of it, else "Revisar" in the accent colour on an accent tint.
Rectangle {
    id: badge
    objectName: "traktConfidenceBadge"
    property bool reliable: false

    readonly property color _color: reliable ? AppTheme.noticeSuccess : AppTheme.accent

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 8
    radius: height / 2
    color: Qt.alpha(_color, 0.14)

    AppText {
        id: label
        objectName: "traktConfidenceText"
        anchors.centerIn: parent
        text: badge.reliable ? "Confiavel" : "Revisar"
        font.pixelSize: 12
        font.weight: Font.Black
        color: badge._color
    }
}

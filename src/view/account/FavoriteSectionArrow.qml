import QtQuick
import Telvora

// One of the two arrows over a favorites row: a 42 x 42 circle of black at
// 48 % with a 28 px chevron pointing `direction` (-1 left, +1 right).
Item {
    id: arrow
    property int direction: 1
    signal pressed()

    width: 42
    height: 42

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.alpha(AppTheme.black, tap.pressed ? 0.62 : 0.48)
    }
    AppIcon {
        anchors.centerIn: parent
        name: arrow.direction < 0 ? "chevron_left" : "chevron_right"
        size: 28
        color: AppTheme.textPrimary
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: arrow.pressed()
    }
}

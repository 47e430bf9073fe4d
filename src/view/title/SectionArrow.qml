import QtQuick
import QtQuick.Controls
import Telvora

// One of the two arrows over a row of cards: a dark translucent circle with a
// chevron pointing `direction` (-1 left, +1 right). It fades in and out with
// `shown` and lets the pointer through while hidden.
Item {
    id: arrow
    property int direction: 1
    property bool shown: false
    property real fillOpacity: 0.58
    property bool bordered: false
    readonly property string tooltip: direction < 0 ? "Rolar para esquerda" : "Rolar para direita"
    signal pressed()

    width: 42
    height: 42
    opacity: shown ? 1 : 0
    visible: opacity > 0
    enabled: shown
    Behavior on opacity { NumberAnimation { duration: 140 } }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.alpha(AppTheme.pageBackground, tap.pressed ? Math.min(1, arrow.fillOpacity + 0.16) : arrow.fillOpacity)
        border.width: arrow.bordered ? 1 : 0
        border.color: AppTheme.hairline
    }
    AppIcon {
        anchors.centerIn: parent
        name: arrow.direction < 0 ? "chevron_left" : "chevron_right"
        size: 24
        color: AppTheme.textPrimary
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: arrow.pressed()
    }

    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: arrow.tooltip
}

import QtQuick
import QtQuick.Controls
import Telvora

// An arrow at a side of the banner: a round translucent button with a
// chevron pointing `direction` (-1 left, +1 right). Fades in with `shown`
// and lets clicks through while hidden.
Item {
    id: arrow
    property int direction: 1
    property bool shown: false
    readonly property string tooltip: direction < 0 ? "Banner anterior" : "Proximo banner"
    signal pressed()

    width: 54
    height: 54
    opacity: shown ? 1 : 0
    visible: opacity > 0
    enabled: shown
    Behavior on opacity { NumberAnimation { duration: 160 } }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.alpha(AppTheme.pageBackground, tap.pressed ? 0.74 : 0.58)
        border.width: 1
        border.color: Qt.alpha(AppTheme.white, 0.14)
    }
    AppIcon {
        anchors.centerIn: parent
        name: arrow.direction < 0 ? "chevron_left" : "chevron_right"
        size: 34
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

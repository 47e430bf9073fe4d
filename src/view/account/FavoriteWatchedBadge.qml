import QtQuick
import QtQuick.Controls
import Telvora

// The mark of a watched title on a favorite's poster: a 30 px circle in the
// success colour at 82 % with a double check mark.
Item {
    id: badge
    implicitWidth: 30
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.alpha(AppTheme.statusSuccess, 0.82)
    }
    AppIcon {
        anchors.centerIn: parent
        name: "done_all"
        size: 18
        color: AppTheme.pageBackground
    }
    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered
    ToolTip.delay: 500
    ToolTip.text: "Assistido"
}

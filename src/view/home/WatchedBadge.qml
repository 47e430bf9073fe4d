import QtQuick
import QtQuick.Controls
import Telvora

// The watched mark on a poster: a dark round badge with a green double check
// when `watched`, a grey single check (offered while the pointer is over the
// card) otherwise. A press asks for the other state.
Item {
    id: badge
    property bool watched: false
    property string tooltip
    signal pressed()

    implicitWidth: 30
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.alpha(AppTheme.black, tap.pressed ? 0.8 : 0.62)
        border.width: 1
        border.color: AppTheme.hairline
    }
    AppIcon {
        objectName: "icon"
        anchors.centerIn: parent
        name: badge.watched ? "done_all" : "check"
        size: 18
        color: badge.watched ? AppTheme.watchedMark : AppTheme.textSecondary
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: badge.pressed()
    }

    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: badge.tooltip
}

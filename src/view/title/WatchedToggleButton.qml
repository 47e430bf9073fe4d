import QtQuick
import QtQuick.Controls
import Telvora

// The watched toggle on a poster: a dark round button with a green double
// check when `watched`, a grey single check otherwise, and the tooltip of the
// state shown. A press asks its owner for the other state. While `busy` (a
// change it started still runs) it is disabled: drawn greyed, and a press
// does nothing, nor does it fall through to the card under the button.
Item {
    id: button
    property bool watched: false
    property bool busy: false
    property string watchedTooltip
    property string unwatchedTooltip
    readonly property string tooltip: watched ? watchedTooltip : unwatchedTooltip
    readonly property bool pressable: !busy
    signal pressed()

    width: 34
    height: 34

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: !button.pressable ? AppTheme.disabledFill : Qt.alpha(AppTheme.black, tap.pressed ? 0.7 : 0.52)
    }
    AppIcon {
        objectName: "icon"
        anchors.centerIn: parent
        name: button.watched ? "done_all" : "check"
        size: 19
        color: !button.pressable ? AppTheme.disabledContent
                                 : button.watched ? AppTheme.statusSuccess : AppTheme.textSecondary
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.pressable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            if (button.pressable)
                button.pressed();
        }
    }

    ToolTip.visible: tap.containsMouse && tooltip.length > 0
    ToolTip.delay: 500
    ToolTip.text: button.tooltip
}

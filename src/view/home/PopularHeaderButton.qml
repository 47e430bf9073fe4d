import QtQuick
import QtQuick.Controls
import Telvora

// The flame button of the home's title bar that opens the popular titles: the
// icon turns from the secondary text colour to the accent while the pointer
// is over it.
Item {
    id: button
    signal pressed()

    implicitWidth: 40
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.white
        opacity: tap.pressed ? 0.12 : tap.containsMouse ? 0.06 : 0
    }
    AppIcon {
        objectName: "icon"
        anchors.centerIn: parent
        name: "local_fire_department"
        size: 24
        color: tap.containsMouse ? AppTheme.accent : AppTheme.textSecondary
        Behavior on color { ColorAnimation { duration: 140 } }
    }
    MouseArea {
        id: tap
        objectName: "tap"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressed()
    }

    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: "Em alta no TMDb"
}

import QtQuick
import Telvora

// The theme's filled button whose icon gives way to a spinner (`busySize`)
// while `busy`; the label stays, so the button keeps its width.
AppButton {
    id: control

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(control.iconSize, control.busySize)
                height: width
                visible: control.iconName.length > 0 || control.busy
                AppIcon {
                    anchors.centerIn: parent
                    visible: !control.busy
                    name: control.iconName
                    size: control.iconSize
                    color: control._foreground
                }
                AppSpinner {
                    objectName: "buttonSpinner"
                    anchors.centerIn: parent
                    visible: control.busy
                    size: control.busySize
                    strokeWidth: control.busyStrokeWidth
                    color: control._foreground
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control._foreground
                elide: Text.ElideRight
            }
        }
    }
}

import QtQuick
import Telvora

// One entry of the account menu: an icon and a label in a 38 px row, in the
// accent colour for a danger entry (sign-out).
Item {
    id: action
    property string iconName
    property string label
    property bool danger: false
    signal pressed()

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 38

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: action.danger ? AppTheme.accent : AppTheme.white
        opacity: tap.pressed ? 0.12 : tap.containsMouse ? 0.06 : 0
    }
    Row {
        id: row
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: action.iconName
            size: 20
            color: action.danger ? AppTheme.accent : AppTheme.textPrimary
        }
        AppText {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: action.label
            font.weight: Font.ExtraBold
            color: action.danger ? AppTheme.accent : AppTheme.textPrimary
        }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: action.pressed()
    }
}

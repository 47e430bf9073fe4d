import QtQuick
import Telvora

// One entry of the settings navigation: its 20 px icon and its label in the
// heaviest weight on a rounded box. The current tab's has an accent tint, an
// accent border and the icon in the accent colour; the others are clear with
// a faint border and the secondary text colour. The change fades over 200 ms.
// Full width in the wide column, as wide as its content when `compact`.
Rectangle {
    id: button
    property string iconName
    property string label
    property bool current: false
    property bool compact: false
    signal clicked()

    readonly property color _textColor: current ? AppTheme.textPrimary : AppTheme.textSecondary

    implicitWidth: row.implicitWidth + (compact ? 32 : 36)
    implicitHeight: compact ? 44 : 50
    radius: 14
    color: current ? AppTheme.accentTint : "transparent"
    border.width: 1
    border.color: current ? AppTheme.accent : AppTheme.frostMedium

    Behavior on color { ColorAnimation { duration: 200 } }
    Behavior on border.color { ColorAnimation { duration: 200 } }

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: AppTheme.white
        opacity: tap.pressed ? 0.08 : tap.containsMouse && !button.current ? 0.04 : 0
    }
    Row {
        id: row
        x: button.compact ? 16 : 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        AppIcon {
            objectName: "tabIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: button.iconName
            size: 20
            color: button.current ? AppTheme.accent : button._textColor
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        AppText {
            objectName: "tabLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            font.weight: Font.Black
            color: button._textColor
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}

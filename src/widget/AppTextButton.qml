import QtQuick
import QtQuick.Templates as T
import Telvora

// A text button: the label (and optional icon) in the scheme's primary colour
// on a pill that only shows while hovered or pressed.
T.Button {
    id: control
    property string iconName
    property real iconSize: 18
    property color contentColor: AppTheme.primary

    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: iconName.length > 0 ? 16 : 12
    topPadding: 0
    bottomPadding: 0
    font.family: AppTheme.fontFamily
    font.pixelSize: 14
    font.weight: Font.Medium
    font.letterSpacing: 0.1
    // Labels as written (the Material style would upper-case them).
    font.capitalization: Font.MixedCase
    hoverEnabled: true

    readonly property color _foreground: enabled ? contentColor : AppTheme.disabledContent

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                visible: control.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName
                size: control.iconSize
                color: control._foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control._foreground
            }
        }
    }

    background: Rectangle {
        implicitHeight: 40
        radius: height / 2
        color: control.contentColor
        opacity: !control.enabled ? 0 : control.down ? 0.10 : (control.hovered || control.visualFocus) ? 0.08 : 0
    }
}

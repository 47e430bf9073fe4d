import QtQuick
import QtQuick.Templates as T
import Telvora

// The filled button of the program's theme: the scheme's primary colour on a
// rounded rectangle of radius 24, an optional leading icon, and a spinner in
// place of the content while `busy`.
T.Button {
    id: control
    property string iconName
    property real iconSize: 18
    property bool busy: false
    property real busySize: 22
    property real busyStrokeWidth: 2
    property color fillColor: AppTheme.primary
    property color contentColor: AppTheme.onPrimary

    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: iconName.length > 0 ? 16 : 24
    rightPadding: 24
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
        implicitWidth: control.busy ? control.busySize : row.implicitWidth
        implicitHeight: control.busy ? control.busySize : row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !control.busy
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
                elide: Text.ElideRight
            }
        }
        AppSpinner {
            anchors.centerIn: parent
            visible: control.busy
            size: control.busySize
            strokeWidth: control.busyStrokeWidth
        }
    }

    background: Rectangle {
        implicitHeight: 40
        radius: Math.min(AppTheme.buttonRadius, height / 2)
        color: control.enabled ? control.fillColor : AppTheme.disabledFill
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.contentColor
            opacity: !control.enabled ? 0 : control.down ? 0.10 : (control.hovered || control.visualFocus) ? 0.08 : 0
        }
    }
}

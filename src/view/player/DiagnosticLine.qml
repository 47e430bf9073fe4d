import QtQuick
import Telvora

// One label / value row of the diagnostic panel.
Item {
    id: line
    property string label
    property string value

    width: parent ? parent.width : 0
    height: 24

    AppText {
        anchors.left: parent.left
        anchors.right: valueText.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: line.label
        color: AppTheme.textSecondary
        font.pixelSize: 13
        elide: Text.ElideRight
    }
    AppText {
        id: valueText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, line.width * 0.62)
        horizontalAlignment: Text.AlignRight
        text: line.value
        font.pixelSize: 13
        font.weight: Font.ExtraBold
        elide: Text.ElideRight
    }
}

import QtQuick
import Telvora

// A tab of the backdrop's fake top bar.
Rectangle {
    id: root
    property string label
    property bool selected: false

    implicitWidth: text.implicitWidth + 28
    implicitHeight: text.implicitHeight + 18
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: selected ? Qt.alpha(AppTheme.accent, 0.78) : Qt.alpha(AppTheme.black, 0.38)
    border.width: 1
    border.color: selected ? AppTheme.accent : AppTheme.frostStrong

    AppText {
        id: text
        anchors.centerIn: parent
        text: root.label
        font.pixelSize: 13
        font.weight: Font.ExtraBold
    }
}

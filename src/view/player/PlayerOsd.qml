import QtQuick
import Telvora

// The on-screen message: an icon and a short text in a box centred on the
// screen, black at 62 %, fading in and out over 100 ms.
Item {
    id: osd
    property string text
    property string iconName

    implicitWidth: content.implicitWidth + 36
    implicitHeight: content.implicitHeight + 20
    opacity: text.length > 0 ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 100 } }

    // The last message stays drawn while it fades out.
    property string _shownText
    property string _shownIcon
    onTextChanged: if (text.length > 0) { _shownText = text; _shownIcon = iconName; }
    onIconNameChanged: if (text.length > 0) _shownIcon = iconName

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.alpha(AppTheme.black, 0.62)
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 10

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: osd._shownIcon
            size: 22
        }
        AppText {
            objectName: "osdText"
            anchors.verticalCenter: parent.verticalCenter
            text: osd._shownText
            font.pixelSize: 16
            font.weight: Font.ExtraBold
        }
    }
}

import QtQuick
import Telvora

// A titled section of the player's side panel: the title (18 px, weight
// 900) with an optional close button, then its children in a column (which
// does not scroll).
Column {
    id: section
    property string title
    property bool closable: false
    default property alias content: body.data
    signal closeRequested()

    spacing: 12

    Item {
        width: section.width
        height: 30

        AppText {
            objectName: "panelTitle"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: section.title
            font.pixelSize: 18
            font.weight: Font.Black
        }
        IconControl {
            objectName: "panelCloseButton"
            visible: section.closable
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            iconSize: 18
            iconName: "close"
            tooltip: "Fechar"
            onActivated: section.closeRequested()
        }
    }
    Column {
        id: body
        width: section.width
        spacing: 0
    }
}

import QtQuick
import Telvora

// The backdrop's picture of a catalogue's top bar: the product name, three
// tabs and a search box. It is only a picture and takes no input.
Item {
    id: root
    implicitHeight: Math.max(row.implicitHeight, search.height)
    enabled: false

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Telvora 2.0"
            font.pixelSize: 22
            font.weight: Font.Black
        }
        Item { width: 22; height: 1 }
        DemoTab { anchors.verticalCenter: parent.verticalCenter; label: "Filmes em destaque"; selected: true }
        Item { width: 10; height: 1 }
        DemoTab { anchors.verticalCenter: parent.verticalCenter; label: "Lancamentos" }
        Item { width: 10; height: 1 }
        DemoTab { anchors.verticalCenter: parent.verticalCenter; label: "Series populares" }
    }

    Rectangle {
        id: search
        objectName: "fakeSearch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 280
        height: 38
        radius: height / 2
        color: Qt.alpha(AppTheme.black, 0.38)
        border.width: 1
        border.color: AppTheme.hairline

        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 14
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: Qt.alpha(AppTheme.white, 0.78)
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Buscar no catalogo"
                color: Qt.alpha(AppTheme.white, 0.68)
                font.pixelSize: 13
            }
        }
    }
}

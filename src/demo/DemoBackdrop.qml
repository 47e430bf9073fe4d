import QtQuick
import Telvora

// The animated picture of a catalogue behind the screens before the home:
// the featured item's backdrop under two shades, a fake top bar, the featured
// item's texts, the poster strip and the caption. It takes no input; its
// controller rotates the featured item every 7 s while it is shown.
Rectangle {
    id: root
    readonly property alias controller: controller

    color: AppTheme.backdropGround
    clip: true
    enabled: false

    DemoBackdropController { id: controller }

    DemoHeroBackdrop {
        objectName: "heroBackdrop"
        anchors.fill: parent
        source: controller.currentItem.backdropUrl
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: Qt.alpha(AppTheme.backdropGround, 0xAA / 255) }
            GradientStop { position: 0.42; color: Qt.alpha(AppTheme.backdropGround, 0x44 / 255) }
            GradientStop { position: 0.82; color: Qt.alpha(AppTheme.backdropGround, 0xF4 / 255) }
        }
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: AppTheme.backdropGround }
            GradientStop { position: 0.24; color: Qt.alpha(AppTheme.backdropGround, 0.62) }
            GradientStop { position: 0.72; color: "transparent" }
        }
    }

    Item {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.topMargin: 18
        anchors.rightMargin: 22
        anchors.bottomMargin: 12

        DemoTopBar {
            objectName: "topBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
        }

        DemoHeroText {
            objectName: "heroText"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 258
            item: controller.currentItem
        }
    }

    DemoRows {
        objectName: "rows"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        controller: controller
    }

    AppText {
        objectName: "caption"
        anchors.right: parent.right
        anchors.rightMargin: 22
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        text: "Imagens meramente ilustrativas"
        color: Qt.alpha(AppTheme.white, 0.44)
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}

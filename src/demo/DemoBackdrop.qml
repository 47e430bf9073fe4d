import QtQuick
import Telvora

// The animated picture of a catalogue behind the screens before the home:
// the featured item's backdrop under two shades, a fake top bar, the featured
// item's texts, the poster strip and the caption, all under `veil`. It takes
// no input; its controller rotates the featured item every 7 s while it is
// shown.
Rectangle {
    id: root
    readonly property alias controller: controller
    // Laid over the whole picture.
    property color veil: "transparent"
    // True while the featured item cross-fades: the picture changes from one
    // frame to the next.
    readonly property bool crossFading: hero.fading || heroText.fading
    // Each step of the hero image's cross-fade, just before it is set (the
    // texts' shorter fade steps with it).
    signal stepping(real amount)
    // Above 0, the cross-fades step at this pace instead of their own: for a
    // page where each step redraws a costly window (DemoShell's `still`).
    property int fadeStepInterval: 0

    color: AppTheme.backdropGround
    clip: true
    enabled: false

    // The top bar and the featured item's texts sit inside this padding.
    readonly property var _padding: ({ left: 22, top: 18, right: 22, bottom: 12 })

    DemoBackdropController {
        id: controller
        shown: root.visible && root.Window.visibility !== Window.Hidden
               && root.Window.visibility !== Window.Minimized
    }

    DemoHeroBackdrop {
        id: hero
        objectName: "heroBackdrop"
        onStepping: (amount) => root.stepping(amount)
        anchors.fill: parent
        source: controller.currentItem.backdropUrl
        Binding on stepInterval { when: root.fadeStepInterval > 0; value: root.fadeStepInterval }
    }

    // What stays the same from one featured item to the next (the shades,
    // the top bar, the poster strip, the caption, the veil over them) is
    // drawn once into a layer, so a cross-fade redraws only the images under
    // it and the texts over it. The texts meet none of the layer's pictures
    // but the top bar, which they cover anyway; they take the veil into their
    // own colours (veil over text is the text tinted by the veil), which
    // gives the same pixels as the veil laid over them.
    Item {
        id: still
        objectName: "stillLayer"
        anchors.fill: parent
        layer.enabled: true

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

        DemoTopBar {
            objectName: "topBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: root._padding.left
            anchors.rightMargin: root._padding.right
            anchors.topMargin: root._padding.top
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

        Rectangle {
            anchors.fill: parent
            color: root.veil
        }
    }

    DemoHeroText {
        id: heroText
        objectName: "heroText"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: root._padding.left
        anchors.bottomMargin: root._padding.bottom + 258
        item: controller.currentItem
        veil: root.veil
        Binding on stepInterval { when: root.fadeStepInterval > 0; value: root.fadeStepInterval }
    }
}

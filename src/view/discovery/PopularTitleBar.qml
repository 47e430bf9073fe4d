import QtQuick
import Telvora

// The popular screen's 70 px title bar, drawn over the list: the page
// colour at 64 % over a blur of what scrolls underneath, a faint line at its
// foot, the window's drag area behind its controls. Left: the way back to the
// home, the flame and the screen's title; right: the profile pill and the
// window buttons.
Item {
    id: bar
    required property PopularScreenController screen
    // What lies behind the bar, blurred under it.
    property Item backdrop
    // While what lies under the bar stands still though something else of
    // the backdrop moves, the blur is not redone for it.
    property bool backdropStill: false
    signal homeRequested()
    signal closeRequested()

    height: 70
    clip: true

    BackdropBlur {
        objectName: "popularTitleBarBlur"
        anchors.fill: parent
        visible: bar.backdrop !== null
        sourceItem: bar.backdrop
        sourceRect: Qt.rect(0, 0, bar.width, bar.height)
        sigma: 18
        margin: 18
        paced: bar.backdropStill
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(AppTheme.pageBackground, 0.64)
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppTheme.frost
    }

    WindowDragArea {
        objectName: "popularDragArea"
        anchors.fill: parent
    }

    Row {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        PopularHomeButton {
            objectName: "popularBackButton"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.homeRequested()
        }
        Item { width: 18; height: 1 }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "local_fire_department"
            size: 24
            color: AppTheme.accent
        }
        Item { width: 10; height: 1 }
        AppText {
            objectName: "popularTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: "Em alta no TMDb"
            font.pixelSize: 20
            font.weight: Font.Black
        }
    }

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        PopularProfilePill {
            id: pill
            objectName: "popularProfilePill"
            anchors.verticalCenter: parent.verticalCenter
            // Its name elides where it would reach the title (16 px clear).
            labelWidth: TitleBarLayout.profileLabelWidth(bar.width - leading.x - leading.width - 16 - pill.fixedWidth
                                                         - windowButtons.width, pill.labelImplicitWidth)
            label: bar.screen.profileLabel
            profile: bar.screen.pillProfile
        }
        PopularWindowChromeButtons {
            id: windowButtons
            objectName: "popularWindowButtons"
            anchors.verticalCenter: parent.verticalCenter
            maximized: bar.screen.windowMaximized
            onMaximizeToggleRequested: bar.screen.toggleMaximize()
            onCloseRequested: bar.closeRequested()
        }
    }
}

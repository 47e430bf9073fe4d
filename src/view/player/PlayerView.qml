import QtQuick
import Telvora

// The player: one source of one title in the embedded libmpv player, with
// its controls, panels, messages and the next-episode card over the video.
// PlayerScreenController decides everything; this file draws its state and
// that of its parts (controller.cast, controller.next) and forwards taps and
// pointer movement to it, keys, wheel turns and drags to controller.input.
// The route completes with a PlayerResult once the player is left.
FocusScope {
    id: view
    objectName: "playerView"
    required property var item   // CatalogItemModel
    required property var source // CatalogSourceModel

    readonly property alias controller: controller
    readonly property PlayerSessionController session: controller.session
    property bool _firstFrameSeen: false

    focus: true

    PlayerScreenController {
        id: controller
        item: view.item
        source: view.source
        navigator: view.Navigator.navigator
        route: view.Navigator.route
        next.screenSize: Qt.size(view.width, view.height)
        next.cardHeight: nextEpisode.implicitHeight
        onFocusRequested: view.forceActiveFocus()
    }
    Connections {
        target: controller.next
        function onFocusRequested() { nextEpisode.playButton.forceActiveFocus(); }
    }
    Component.onCompleted: controller.start()

    WindowFrameWait {
        window: view.Window.window
        reportsFrames: !view._firstFrameSeen
        onFrameSwapped: {
            view._firstFrameSeen = true;
            controller.afterFirstFrame();
        }
    }

    Keys.onPressed: (event) => event.accepted = controller.input.handleKey(event.key, event.modifiers)

    Rectangle {
        anchors.fill: parent
        color: AppTheme.black
    }

    // The video is there from the start, so that its output is ready by the
    // time the media opens; it stays black until the first frame.
    MpvVideoItem {
        id: video
        objectName: "playerVideo"
        anchors.fill: parent
        player: controller.mediaPlayer
    }

    AppSpinner {
        objectName: "playerPreparing"
        anchors.centerIn: parent
        visible: !view.session.ready
        size: 28
        strokeWidth: 2
    }

    Item {
        id: stage
        objectName: "playerStage"
        anchors.fill: parent
        visible: view.session.ready

        // Subtitles from the player's current subtitle text.
        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.bottomMargin: 24
            height: subtitle.height
            visible: subtitle.text.length > 0

            Rectangle {
                anchors.centerIn: subtitle
                width: subtitle.paintedWidth + 12
                height: subtitle.paintedHeight
                color: Qt.alpha(AppTheme.black, 0xAA / 255)
            }
            AppText {
                id: subtitle
                objectName: "playerSubtitles"
                width: parent.width
                text: controller.subtitleText
                color: AppTheme.white
                font.pixelSize: 32
                font.weight: Font.Normal
                lineHeight: 1.4
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
        }

        // Taps, double taps and horizontal drags anywhere the controls are not.
        Item {
            objectName: "playerGestureArea"
            anchors.fill: parent

            TapHandler {
                onSingleTapped: controller.tapped()
                onDoubleTapped: controller.doubleTapped()
            }
            DragHandler {
                target: null
                yAxis.enabled: false
                onActiveChanged: {
                    if (active)
                        controller.input.dragStarted(centroid.scenePressPosition.x, centroid.scenePressPosition.y);
                    else
                        controller.input.dragEnded();
                }
                onCentroidChanged: if (active) controller.input.dragMoved(centroid.scenePosition.x, centroid.scenePosition.y)
            }
        }

        PlayerBufferingNotice {
            objectName: "playerBuffering"
            anchors.centerIn: parent
            visible: view.session.buffering
        }
        PlayerFailureNotice {
            objectName: "playerFailure"
            anchors.centerIn: parent
            text: view.session.failureText
            visible: text.length > 0
        }

        PlayerControlScrims {
            anchors.fill: parent
            shown: view.session.controlsVisible
        }

        PlayerTitleBar {
            objectName: "playerTitleBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            controller: controller
            opacity: view.session.controlsVisible ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }

        // The window can be moved by its top edge while the controls hide.
        WindowDragArea {
            objectName: "playerDragStrip"
            x: 96
            width: Math.max(0, parent.width - 96 - 144)
            height: 14
        }

        Column {
            id: controls
            objectName: "playerControls"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 28
            anchors.rightMargin: 28
            anchors.bottomMargin: 26
            opacity: view.session.controlsVisible ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            transform: Translate {
                y: view.session.controlsVisible ? 0 : 126
                Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            }

            PlayerSeekBar {
                width: parent.width
                controller: controller
            }
            PlayerControlRow {
                width: parent.width
                controller: controller
            }
        }

        NextEpisodePrompt {
            id: nextEpisode
            objectName: "nextEpisodePrompt"
            anchors.right: parent.right
            anchors.rightMargin: 28
            anchors.bottom: parent.bottom
            // Above the control bar while it shows, but never moved from
            // under the pointer (the controller decides).
            anchors.bottomMargin: controller.next.bottomMargin
            height: implicitHeight
            controller: controller.next
            visible: controller.next.visible
            // The keys go back to the player when the card goes.
            onVisibleChanged: if (!visible && playButton.activeFocus) view.forceActiveFocus()
        }

        PlayerSidePanel {
            objectName: "playerSidePanel"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.topMargin: 76
            anchors.rightMargin: 28
            anchors.bottomMargin: 112
            width: 360
            controller: controller
        }

        PlayerOsd {
            objectName: "playerOsd"
            anchors.centerIn: parent
            text: view.session.osdText
            iconName: view.session.osdIcon
        }

        PlayerSeekPreview {
            objectName: "playerSeekPreview"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 110
            visible: view.session.draggingSeek
            text: controller.seekPreviewText
        }
    }

    // Pointer movement shows the controls (and the pointer); the wheel sets
    // the volume, or seeks with Shift.
    HoverHandler {
        enabled: view.session.ready
        cursorShape: view.session.cursorVisible ? Qt.ArrowCursor : Qt.BlankCursor
        onPointChanged: controller.pointerMoved(point.position.x, point.position.y)
    }
    WheelHandler {
        enabled: view.session.ready
        target: null
        onWheel: (event) => controller.input.wheel(event.angleDelta.y, event.modifiers)
    }
}

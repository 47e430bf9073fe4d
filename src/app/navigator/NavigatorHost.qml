import QtQuick
import Telvora

// Draws a Navigator's stack: one slot per route, the top route on top. Only
// the top route and the routes that only overlays lie over are drawn; those
// under an overlay are drawn blurred (the overlay's backdropBlur) and take no
// input. The top route has the keyboard focus; an Escape that nothing inside
// the screen took is handed to the Navigator, which gives it to the top route.
FocusScope {
    id: host
    property Navigator navigator
    // Fade of an overlay route as it opens.
    property int overlayFadeMs: 220

    focus: true
    Keys.onEscapePressed: (event) => {
        if (host.navigator)
            host.navigator.handleEscape();
        event.accepted = true;
    }

    Repeater {
        model: host.navigator ? host.navigator.routes : null

        delegate: FocusScope {
            id: slot
            required property int index
            required property NavigatorRoute route
            required property bool overlay
            required property bool shown
            required property bool current
            required property real belowBlur

            width: host.width
            height: host.height
            z: index
            visible: shown
            focus: current
            objectName: "routeSlot" + index

            FocusScope {
                id: screenArea
                anchors.fill: parent
                focus: true
            }

            BackdropBlur {
                objectName: "belowBlur"
                anchors.fill: parent
                visible: slot.belowBlur > 0
                sourceItem: visible ? screenArea : null
                hideSource: visible
                sigma: slot.belowBlur
            }

            // A route under another takes no pointer input.
            MouseArea {
                anchors.fill: parent
                visible: !slot.current
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                preventStealing: true
                onWheel: (wheel) => wheel.accepted = true
            }

            NumberAnimation on opacity {
                id: fadeIn
                running: false
                from: 0
                to: 1
                duration: host.overlayFadeMs
                easing.type: Easing.OutCubic
            }

            Component.onCompleted: {
                host.navigator.createScreen(slot.route, screenArea);
                if (slot.overlay && host.overlayFadeMs > 0)
                    fadeIn.start();
            }
        }
    }
}

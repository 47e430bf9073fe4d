import QtQuick
import Telvora

// The frame of the profile's translucent overlays (favorites, history,
// settings): a dimming layer over the whole window (the navigator blurs the
// screens below) and, 28 px from the window's edges and centred, a panel of
// at most `maxPanelWidth` x 760 holding, inside 28 px of padding, the
// `header`, 24 px, and the body (this item's children), which takes the rest
// of the height.
Item {
    id: frame
    // The header's items; it is as high as its first item's implicit height.
    property alias header: headerSlot.data
    default property alias body: bodySlot.data
    property real maxPanelWidth: 1120
    // The black over the whole window.
    property real scrimOpacity: 0.42

    readonly property real _edge: 28
    readonly property real _padding: 28

    Rectangle {
        anchors.fill: parent
        color: Qt.alpha(AppTheme.black, frame.scrimOpacity)
    }
    // Nothing beside the panel reacts; a press there takes the focus off a
    // field, so that the keys go to the page again.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onPressed: frame.forceActiveFocus()
        onWheel: (wheel) => wheel.accepted = true
    }

    AppShadow {
        x: panel.x
        y: panel.y
        width: panel.width
        height: panel.height
        radius: panel.radius
        blur: 48
        offsetY: 18
        color: AppTheme.shadeLight
    }

    Rectangle {
        id: panel
        objectName: "overlayPanel"
        anchors.centerIn: parent
        width: Math.max(0, Math.min(frame.maxPanelWidth, frame.width - 2 * frame._edge))
        height: Math.max(0, Math.min(760, frame.height - 2 * frame._edge))
        radius: 22
        color: Qt.alpha(AppTheme.panel, 0.94)
        border.width: 1
        border.color: AppTheme.frostMedium

        Item {
            id: headerSlot
            objectName: "overlayHeader"
            x: frame._padding
            y: frame._padding
            width: panel.width - 2 * frame._padding
            height: children.length > 0 ? children[0].implicitHeight : 0
        }
        Item {
            id: bodySlot
            objectName: "overlayBody"
            x: frame._padding
            y: headerSlot.y + headerSlot.height + 24
            width: panel.width - 2 * frame._padding
            height: Math.max(0, panel.height - frame._padding - y)
        }
    }
}

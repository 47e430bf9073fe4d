import QtQuick

// Scrolls `flickable` by a wheel turned where no child of this handler's item
// takes it: over the band above a clipped scroll area, which the area's own
// wheel handling cannot reach because the clip keeps events out.
WheelHandler {
    id: relay
    required property Flickable flickable
    readonly property real wheelStep: 120

    target: null
    onWheel: (event) => {
        const f = relay.flickable;
        const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * relay.wheelStep;
        const end = Math.max(0, f.contentHeight - f.height);
        f.contentY = Math.max(0, Math.min(end, f.contentY - delta));
    }
}

import QtQuick
import Qt5Compat.GraphicalEffects

// Draws a region of another item with a Gaussian blur of the given sigma, as
// a frosted surface over it. The region is `sourceRect` in sourceItem's
// coordinates (the whole item when empty), widened by `margin` on each side so
// the blur near the edges takes in what lies just outside; the widened part is
// drawn outside this item's box, for the caller to clip.
//
// Large sigmas are blurred on a copy scaled down by an integer factor, which
// keeps the blur's kernel inside what one pass can sample.
//
// The region is blurred again whenever something in it changes, and only
// then, in the frame after the change: a still picture behind it costs no
// frames. While `paced` (the source changes step by step, as in a
// cross-fade, and says so) it is blurred again only on refresh(), as often
// as the caller finds worth a frame. Once `paced` ends it is blurred once
// more.
Item {
    id: root
    property Item sourceItem
    property rect sourceRect
    property real sigma: 0
    property real margin: 0
    property bool hideSource: false
    property bool paced: false

    function refresh() {
        capture.scheduleUpdate();
    }
    onPacedChanged: capture.scheduleUpdate()

    readonly property int _factor: sigma <= 0 ? 1 : Math.max(1, Math.ceil(sigma * 2.5 / 15))
    readonly property int _radius: sigma <= 0 ? 0 : Math.min(15, Math.ceil(sigma * 2.5 / _factor))
    readonly property rect _captureRect: sourceRect.width > 0 && sourceRect.height > 0
        ? Qt.rect(sourceRect.x - margin, sourceRect.y - margin, sourceRect.width + 2 * margin, sourceRect.height + 2 * margin)
        : Qt.rect(-margin, -margin, (sourceItem ? sourceItem.width : 0) + 2 * margin, (sourceItem ? sourceItem.height : 0) + 2 * margin)
    readonly property real _outWidth: width + 2 * margin
    readonly property real _outHeight: height + 2 * margin

    ShaderEffectSource {
        id: capture
        visible: false
        sourceItem: root.sourceItem
        sourceRect: root._captureRect
        width: Math.max(1, Math.ceil(root._outWidth / root._factor))
        height: Math.max(1, Math.ceil(root._outHeight / root._factor))
        textureSize: Qt.size(width, height)
        hideSource: root.hideSource
        smooth: true
        live: !root.paced
    }

    // Blurred at the reduced size into a layer, which is drawn scaled back up
    // with smooth filtering.
    Item {
        x: -root.margin
        y: -root.margin
        width: capture.width
        height: capture.height
        scale: root._factor
        transformOrigin: Item.TopLeft
        visible: root.sigma > 0 && root.sourceItem !== null
        layer.enabled: visible && root._factor > 1
        layer.smooth: true

        GaussianBlur {
            anchors.fill: parent
            source: capture
            radius: root._radius
            samples: 2 * root._radius + 1
            deviation: root.sigma / root._factor
            transparentBorder: false
        }
    }

    ShaderEffect {
        // Unblurred copy while sigma is 0.
        x: -root.margin
        y: -root.margin
        width: root._outWidth
        height: root._outHeight
        property variant source: capture
        visible: root.sigma <= 0 && root.sourceItem !== null
    }
}

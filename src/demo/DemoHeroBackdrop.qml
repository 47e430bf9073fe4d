import QtQuick
import Telvora

// The featured item's backdrop image behind the whole backdrop, slightly
// enlarged; a new address cross-fades in over the old one.
Item {
    id: root
    property url source

    readonly property bool fading: fade.running
    property alias stepInterval: fade.interval
    // Each step of a cross-fade, just before its picture is set, with how
    // far the new image has come in (0 to 1).
    signal stepping(real amount)

    property bool _firstIsFront: true
    property url _shown

    // Each image is drawn once into a layer of the backdrop's own size, so a
    // cross-fade only lays two finished pictures over each other, pixel for
    // pixel, instead of scaling both images again on every frame.
    component Slide: Item {
        property alias source: image.source
        readonly property alias loaded: image.loaded
        readonly property alias failed: image.failed
        anchors.fill: parent
        layer.enabled: true
        DemoNetworkImage { id: image; anchors.fill: parent; scale: 1.08; fallbackIcon: "movie" }
    }

    Slide { id: first; objectName: "heroImageA" }
    Slide { id: second; objectName: "heroImageB"; opacity: 0 }

    // The incoming image comes in along an ease-out curve, and the outgoing
    // one leaves along the same curve from wherever it stood.
    property Item _incoming
    property Item _outgoing
    property real _outgoingFrom: 1
    PacedTimeline {
        id: fade
        duration: 620
        onElapsedChanged: {
            if (!root._incoming)
                return;
            const eased = 1 - Math.pow(1 - progress, 3);
            root.stepping(eased);
            root._incoming.opacity = eased;
            root._outgoing.opacity = root._outgoingFrom * (1 - eased);
        }
    }

    function _show(next) {
        if (next === _shown)
            return;
        _shown = next;
        const incoming = _firstIsFront ? second : first;
        const outgoing = _firstIsFront ? first : second;
        _firstIsFront = !_firstIsFront;
        fade.stop();
        incoming.source = next;
        incoming.z = 1;
        outgoing.z = 0;
        _incoming = incoming;
        _outgoing = outgoing;
        _outgoingFrom = outgoing.opacity;
        fade.restart();
    }

    // The first address, which comes before completion, is shown as it is:
    // fading it in over itself would only cost frames.
    property bool _completed: false
    onSourceChanged: {
        if (_completed)
            _show(source);
    }
    Component.onCompleted: {
        first.source = source;
        _shown = source;
        _completed = true;
    }
}

import QtQuick
import Telvora

// The featured item's backdrop image behind the whole backdrop, slightly
// enlarged; a new address cross-fades in over the old one.
Item {
    id: root
    property url source

    readonly property bool fading: fadeIn.running || fadeOut.running

    clip: true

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

    NumberAnimation { id: fadeIn; property: "opacity"; from: 0; to: 1; duration: 620; easing.type: Easing.OutCubic }
    // The old image leaves along an ease-in curve run backwards.
    NumberAnimation { id: fadeOut; property: "opacity"; to: 0; duration: 620; easing.type: Easing.OutCubic }

    function _show(next) {
        if (next === _shown)
            return;
        _shown = next;
        const incoming = _firstIsFront ? second : first;
        const outgoing = _firstIsFront ? first : second;
        _firstIsFront = !_firstIsFront;
        fadeIn.stop();
        fadeOut.stop();
        incoming.source = next;
        incoming.z = 1;
        outgoing.z = 0;
        fadeIn.target = incoming;
        fadeOut.target = outgoing;
        fadeOut.from = outgoing.opacity;
        fadeIn.start();
        fadeOut.start();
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

import QtQuick
import Telvora

// The featured item's backdrop image behind the whole backdrop, slightly
// enlarged; a new address cross-fades in over the old one.
Item {
    id: root
    property url source

    clip: true

    property bool _firstIsFront: true
    property url _shown

    DemoNetworkImage { id: first; objectName: "heroImageA"; anchors.fill: parent; scale: 1.08; fallbackIcon: "movie" }
    DemoNetworkImage { id: second; objectName: "heroImageB"; anchors.fill: parent; scale: 1.08; fallbackIcon: "movie"; opacity: 0 }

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

    onSourceChanged: _show(source)
    Component.onCompleted: {
        first.source = source;
        _shown = source;
    }
}

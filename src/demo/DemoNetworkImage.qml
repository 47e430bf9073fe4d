import QtQuick
import Telvora

// A demo image from the network without the image cache (WebPicture),
// covering its box. It is decoded at the size it is shown at (its box, scaled
// by its own scale), rounded up to a step so that resizing the window does
// not decode it again at every pixel, rather than at the picture's own size.
// A skeleton stands in until the image is there (unless it was there at
// once); when loading fails, a placeholder with the fallback icon.
Item {
    id: root
    property url source
    property int fillMode: Image.PreserveAspectCrop
    property string fallbackIcon: "movie"

    readonly property bool loaded: image.status === Image.Ready
    readonly property bool failed: image.status === Image.Error || (image.status === Image.Null && source.toString().length === 0)
    property bool _readyAtOnce: false
    function _decodeStep(pixels) {
        return Math.max(1, Math.ceil(pixels / 64) * 64);
    }

    clip: true

    WebPicture {
        id: image
        objectName: "image"
        anchors.fill: parent
        source: root.source
        fillMode: root.fillMode
        sourceSize: Qt.size(root._decodeStep(root.width * root.scale), root._decodeStep(root.height * root.scale))
        smooth: true
        visible: root.loaded
    }

    Loader {
        objectName: "skeletonLoader"
        anchors.fill: parent
        active: !root.loaded && !root.failed && !root._readyAtOnce
        sourceComponent: DemoImageSkeleton { objectName: "skeleton" }
    }

    Loader {
        objectName: "placeholderLoader"
        anchors.fill: parent
        active: root.failed
        sourceComponent: DemoImagePlaceholder { objectName: "placeholder"; iconName: root.fallbackIcon }
    }

    Component.onCompleted: _readyAtOnce = image.status === Image.Ready
    onSourceChanged: _readyAtOnce = image.status === Image.Ready
}

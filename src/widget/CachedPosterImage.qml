import QtQuick
import QtQuick.Window
import Telvora

// An image of the catalog (poster, backdrop, cast photo, season poster,
// episode thumbnail) drawn from the local image cache and filling its box by
// `fit`: a shimmer while the cache looks it up, a placeholder with
// `placeholderIcon` when there is no address, no image to be had, or a file
// that does not decode. Only a change of `url` or `cacheBucket` starts a new
// lookup (ImageCacheLookup decides); `fit` only changes how it is drawn.
Item {
    id: root

    property var url // text, or none
    required property string cacheBucket // "posters", "backdrops", "profiles", ...
    property string fit: "cover" // "cover" or "contain"
    property string placeholderIcon
    // Width in pixels to decode the picture at (0: its own size). A grid of
    // posters decodes each at its tile's size instead of the file's. Kept
    // in steps of 64 px so that a window being resized does not decode the
    // file again at every pixel.
    property real decodeWidth: 0
    readonly property int _decodeWidth: decodeWidth > 0 ? Math.ceil(decodeWidth * Screen.devicePixelRatio / 64) * 64 : 0

    readonly property color _placeholderColor: AppTheme.tile
    readonly property color _shimmerEnd: AppTheme.tileShimmer

    readonly property bool _shown: image.status === Image.Ready
    readonly property bool _failed: lookup.status === ImageCacheLookup.None || image.status === Image.Error
    // A file still being decoded keeps the shimmer rather than an empty box.
    readonly property bool _waiting: !_shown && !_failed

    clip: true

    ImageCacheLookup {
        id: lookup
        objectName: "lookup"
        url: root.url ? String(root.url) : ""
        cacheBucket: root.cacheBucket
    }

    Image {
        id: image
        objectName: "image"
        // Cover (scaled to fill the box, the overflow cut off by the clip) or
        // contain (scaled to fit inside it), centred. Done by the item's own
        // size rather than by fillMode: Qt loads the file once more whenever
        // fillMode switches between crop and fit, and a change of fit must
        // not touch the file.
        readonly property real _scale: implicitWidth > 0 && implicitHeight > 0
            ? (root.fit === "contain" ? Math.min(root.width / implicitWidth, root.height / implicitHeight)
                                      : Math.max(root.width / implicitWidth, root.height / implicitHeight))
            : 1
        anchors.centerIn: parent
        width: implicitWidth * _scale
        height: implicitHeight * _scale
        fillMode: Image.Stretch
        source: lookup.source
        sourceSize.width: root._decodeWidth
        asynchronous: true
        smooth: true
        visible: root._shown
        onStatusChanged: {
            if (status === Image.Error)
                lookup.reportUndecodable();
        }
    }

    Loader {
        objectName: "shimmerLoader"
        anchors.fill: parent
        active: root._waiting
        sourceComponent: Rectangle {
            id: shimmer
            objectName: "shimmer"
            // How far the colour is between the placeholder's and the lighter
            // end; it runs once and then stays.
            property real progress: 0.35

            color: Qt.rgba(root._placeholderColor.r + progress * (root._shimmerEnd.r - root._placeholderColor.r),
                           root._placeholderColor.g + progress * (root._shimmerEnd.g - root._placeholderColor.g),
                           root._placeholderColor.b + progress * (root._shimmerEnd.b - root._placeholderColor.b), 1)

            NumberAnimation on progress {
                from: 0.35
                to: 0.85
                duration: 900
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] // ease-in-out
            }
        }
    }

    Loader {
        objectName: "placeholderLoader"
        anchors.fill: parent
        active: root._failed
        sourceComponent: Rectangle {
            objectName: "placeholder"
            color: root._placeholderColor

            AppIcon {
                objectName: "placeholderIcon"
                anchors.centerIn: parent
                visible: root.placeholderIcon.length > 0
                name: root.placeholderIcon
                size: 32
                color: AppTheme.textSecondary
            }
        }
    }
}

import QtQuick
import Telvora

// A picture at a web address that a screen shows without the image cache
// (profile avatars, the popular screen's cards, the demo backdrop), filling
// its box by `fillMode`. It is downloaded under the image download's caps and
// time limits and held in memory while shown (ImageCacheLookup with
// `inMemory`); the Image inside never sees the address, so Qt never fetches a
// body of its own. `source` is the address (anything but an http or https
// address with a host fetches nothing and fails); `status` takes Image's
// values: Null without an address, Loading from the request until the picture
// is decoded, then Ready or Error.
Item {
    id: root

    property url source
    property int fillMode: Image.Stretch
    // Pixels to decode the picture at (0: its own size); with both, enough to
    // cover both.
    property size sourceSize
    property bool smooth: true
    property bool mipmap: false

    readonly property int status: lookup.status === ImageCacheLookup.Loading ? Image.Loading
        : lookup.status === ImageCacheLookup.None ? (lookup.url.length === 0 ? Image.Null : Image.Error)
        : image.status === Image.Null ? Image.Loading // the Image has yet to take the held picture
        : image.status

    ImageCacheLookup {
        id: lookup
        inMemory: true
        url: String(root.source)
    }

    Image {
        id: image
        objectName: "webPictureImage"
        anchors.fill: parent
        source: lookup.source
        fillMode: root.fillMode
        sourceSize: root.sourceSize
        smooth: root.smooth
        mipmap: root.mipmap
        asynchronous: true
    }
}

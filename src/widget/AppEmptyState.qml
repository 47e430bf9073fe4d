import QtQuick
import Telvora

// The shared empty-result view: an icon tile, a title and a message, centred
// with 24 px around and at most 460 wide. In a space smaller than its natural
// size the whole column is scaled down instead of overflowing.
// With `sliver` it is the rest of a scrolling list and fills what remains of
// the list's viewport (set its width; its height follows).
Item {
    id: root
    property string title
    property string message
    property string iconName: "inbox"
    property bool sliver: false

    readonly property real _padding: 24
    readonly property real _naturalWidth: Math.min(460, Math.max(tile.width, titleText.implicitWidth, messageText.implicitWidth))
    readonly property real _naturalHeight: column.implicitHeight
    readonly property real contentScale: {
        const w = root.width - 2 * _padding;
        const h = root.height - 2 * _padding;
        if (_naturalWidth <= 0 || _naturalHeight <= 0 || root.width <= 0 || root.height <= 0)
            return 1;
        return Math.max(0, Math.min(1, w / _naturalWidth, h / _naturalHeight));
    }
    property Flickable _flickable: null

    implicitWidth: _naturalWidth + 2 * _padding
    implicitHeight: _naturalHeight + 2 * _padding
    height: sliver && _flickable ? SliverFill.remainingHeight(root, _flickable, implicitHeight, y, _flickable.height, _flickable.originY) : implicitHeight

    Component.onCompleted: if (sliver) _flickable = SliverFill.findFlickable(root)
    onSliverChanged: _flickable = sliver ? SliverFill.findFlickable(root) : null

    Column {
        id: column
        objectName: "content"
        anchors.centerIn: parent
        width: root._naturalWidth
        scale: root.contentScale
        spacing: 0

        StateTile {
            id: tile
            objectName: "tile"
            anchors.horizontalCenter: parent.horizontalCenter
            iconName: root.iconName
            iconColor: AppTheme.textPrimary
        }
        Item { width: 1; height: 18 }
        AppText {
            id: titleText
            objectName: "title"
            width: parent.width
            text: root.title
            font.pixelSize: 22
            font.weight: Font.Black
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 8 }
        AppText {
            id: messageText
            objectName: "message"
            width: parent.width
            text: root.message
            color: AppTheme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}

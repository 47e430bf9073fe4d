import QtQuick
import Telvora

// The shared error view: an icon tile in the accent colour, a title, the
// failure's message and the filled button "Tentar novamente" (retry()).
// Centred, at most 460 wide with 24 px padding; never scaled down.
// With `sliver` it is the rest of a scrolling list and fills what remains of
// the list's viewport (set its width; its height follows).
Item {
    id: root
    property string title
    property string message
    property string iconName: "error_outline"
    property bool sliver: false
    signal retry()

    readonly property real _padding: 24
    readonly property real _maxContentWidth: Math.max(0, Math.min(460, root.width > 0 ? root.width : 460) - 2 * _padding)
    property Flickable _flickable: null

    implicitWidth: Math.min(460, Math.max(tile.width, titleText.implicitWidth, messageText.implicitWidth, retryButton.implicitWidth) + 2 * _padding)
    implicitHeight: column.implicitHeight + 2 * _padding
    height: sliver && _flickable ? SliverFill.remainingHeight(root, _flickable, implicitHeight, y, _flickable.height, _flickable.originY) : implicitHeight

    Component.onCompleted: if (sliver) _flickable = SliverFill.findFlickable(root)
    onSliverChanged: _flickable = sliver ? SliverFill.findFlickable(root) : null

    Column {
        id: column
        objectName: "content"
        anchors.centerIn: parent
        width: Math.min(root._maxContentWidth, Math.max(tile.width, titleText.implicitWidth, messageText.implicitWidth, retryButton.implicitWidth))
        spacing: 0

        StateTile {
            id: tile
            objectName: "tile"
            anchors.horizontalCenter: parent.horizontalCenter
            iconName: root.iconName
            iconColor: AppTheme.error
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
        Item { width: 1; height: 20 }
        AppButton {
            id: retryButton
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            iconName: "refresh"
            text: "Tentar novamente"
            onClicked: root.retry()
        }
    }
}

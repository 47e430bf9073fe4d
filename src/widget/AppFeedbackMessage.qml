import QtQuick
import Telvora

// An inline notice of one AppFeedbackKind: the kind's icon and the message on
// a tile-coloured box bordered in the kind's colour at 38 %. As small as its
// content; a message longer than the given width wraps.
Rectangle {
    id: root
    property string message
    property int kind: AppFeedbackKind.Info

    readonly property color kindColor: {
        switch (kind) {
        case AppFeedbackKind.Success: return AppTheme.noticeSuccess;
        case AppFeedbackKind.Error: return AppTheme.noticeError;
        case AppFeedbackKind.Warning: return AppTheme.noticeWarning;
        default: return AppTheme.noticeInfo;
        }
    }
    readonly property string kindIcon: {
        switch (kind) {
        case AppFeedbackKind.Success: return "check_circle_outline";
        case AppFeedbackKind.Error: return "error_outline";
        case AppFeedbackKind.Warning: return "warning_amber";
        default: return "info_outline";
        }
    }

    readonly property real _hPadding: 14
    readonly property real _vPadding: 12

    implicitWidth: 2 * _hPadding + icon.width + row.spacing + messageText.implicitWidth
    implicitHeight: Math.max(icon.height, messageText.height) + 2 * _vPadding
    color: AppTheme.tile
    radius: 8
    border.width: 1
    border.color: Qt.alpha(kindColor, 0.38)

    Row {
        id: row
        x: root._hPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        AppIcon {
            id: icon
            objectName: "icon"
            anchors.verticalCenter: parent.verticalCenter
            name: root.kindIcon
            size: 20
            color: root.kindColor
        }
        AppText {
            id: messageText
            objectName: "message"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, root.width - 2 * root._hPadding - icon.width - row.spacing))
            text: root.message
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
    }
}

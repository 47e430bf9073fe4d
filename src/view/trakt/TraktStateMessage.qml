import QtQuick
import Telvora

// What shows while Trakt is not set up on the server: a lock over a title
// and its explanation, centred.
Column {
    id: message
    objectName: "traktStateMessage"
    topPadding: 32
    bottomPadding: 32
    spacing: 10

    AppIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "lock"
        size: 42
        color: AppTheme.textSecondary
    }
    AppText {
        width: message.width
        text: "Trakt nao configurado"
        font.pixelSize: 18
        font.weight: Font.Black
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    AppText {
        width: message.width
        text: "As chaves de desenvolvimento ainda nao chegaram ao servidor."
        color: AppTheme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}

import QtQuick
import Telvora

// The history page's panel: the shared frame with the history header over
// the body (this item's children).
AccountOverlayFrame {
    id: shell
    required property HistoryViewController controller
    signal back()

    header: HistoryHeader {
        width: parent ? parent.width : 0
        controller: shell.controller
        onBack: shell.back()
    }
}

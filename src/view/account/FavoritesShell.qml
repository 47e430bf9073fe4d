import QtQuick
import Telvora

// The favorites page's panel: the shared frame with the favorites header
// over the body (this item's children).
AccountOverlayFrame {
    id: shell
    signal back()
    signal refresh()

    header: FavoritesHeader {
        width: parent ? parent.width : 0
        onBack: shell.back()
        onRefresh: shell.refresh()
    }
}

import QtQuick
import Telvora

// Favoritos, for now a stand-in overlay over the home: it names the screen and
// closes with "Fechar" or Escape.
RoutePlaceholder {
    id: overlayView
    objectName: "favoritesView"
    required session
    screenName: "Favoritos"
    overlay: true
    focus: true
    Navigator.closesOnEscape: true

    AppOutlinedButton {
        objectName: "overlayCloseButton"
        text: "Fechar"
        onClicked: overlayView.Navigator.close()
    }
}

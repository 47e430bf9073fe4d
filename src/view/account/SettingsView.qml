import QtQuick
import Telvora

// Configuracoes, for now a stand-in overlay over the home: it names the screen and
// closes with "Fechar" or Escape.
RoutePlaceholder {
    id: overlayView
    objectName: "settingsView"
    required session
    // Receives the session after each profile change made here (its
    // updateSession), while the overlay is open.
    property QtObject sessionTarget: null
    screenName: "Configuracoes"
    overlay: true
    focus: true
    Navigator.closesOnEscape: true

    AppOutlinedButton {
        objectName: "overlayCloseButton"
        text: "Fechar"
        onClicked: overlayView.Navigator.close()
    }
}

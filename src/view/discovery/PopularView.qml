import QtQuick
import Telvora

// The popular titles, for now a stand-in page with its way back.
RoutePlaceholder {
    id: page
    objectName: "popularView"
    required session
    screenName: "Em alta"
    focus: true

    AppOutlinedButton {
        objectName: "popularBackButton"
        text: "Voltar"
        onClicked: page.Navigator.close()
    }
}

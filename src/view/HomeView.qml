import QtQuick
import Telvora

// The home, for now a placeholder naming the account and profile it opened
// with. Its sign-out deletes the stored session and replaces every route with
// a new session gate.
PlaceholderScreen {
    id: home
    objectName: "homeView"
    screenName: "Inicio"
    offerLogout: true
    required session

    AuthController {
        id: signOut
        onRequestFinished: home.Navigator.navigator.replaceAll(AppRoutes.sessionGate)
    }
    onLogout: signOut.startLogout()
}

import QtQuick
import Telvora

// The home, for now a placeholder naming the account and profile it opened
// with, with a sign-out.
PlaceholderScreen {
    objectName: "homeView"
    screenName: "Inicio"
    offerLogout: true
}

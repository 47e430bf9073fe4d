import QtQuick
import Telvora

// Minimise, maximise / restore and "Fechar populares" for the popular
// screen's title bar, made of the home's window buttons. The middle button
// shows the screen's maximised flag, which starts off whatever the window's
// state, as the home's does; the close button closes the popular screen,
// not the window.
Row {
    id: buttons
    required property bool maximized
    signal maximizeToggleRequested()
    signal closeRequested()

    rightPadding: 10
    spacing: 0

    WindowChromeButton {
        objectName: "popularMinimizeButton"
        tooltip: "Minimizar"
        iconName: "remove"
        onPressed: WindowService.minimize()
    }
    WindowChromeButton {
        objectName: "popularMaximizeButton"
        tooltip: buttons.maximized ? "Restaurar" : "Maximizar"
        iconName: buttons.maximized ? "filter_none" : "crop_square"
        onPressed: buttons.maximizeToggleRequested()
    }
    WindowChromeButton {
        objectName: "popularCloseButton"
        tooltip: "Fechar populares"
        iconName: "close"
        danger: true
        onPressed: buttons.closeRequested()
    }
}

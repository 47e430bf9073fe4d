import QtQuick
import Telvora

// Minimise, maximise / restore and "Fechar populares" for the popular
// screen's title bar, made of the home's window buttons. The middle button
// follows the window's real state, as the home's does; the close button
// closes the popular screen, not the window.
Row {
    id: buttons
    property bool maximized: WindowService.maximized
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
        onPressed: WindowService.toggleMaximize()
    }
    WindowChromeButton {
        objectName: "popularCloseButton"
        tooltip: "Fechar populares"
        iconName: "close"
        danger: true
        onPressed: buttons.closeRequested()
    }
}

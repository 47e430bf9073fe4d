import QtQuick
import Telvora

// Minimise, maximise / restore and close for the home's title bar. The middle
// button shows the screen's maximised flag, which starts off whatever the
// window's state; each press is reported.
Row {
    id: buttons
    required property bool maximized
    signal minimizeRequested()
    signal maximizeToggleRequested()
    signal closeRequested()

    rightPadding: 10
    spacing: 0

    WindowChromeButton {
        objectName: "minimizeButton"
        tooltip: "Minimizar"
        iconName: "remove"
        onPressed: buttons.minimizeRequested()
    }
    WindowChromeButton {
        objectName: "maximizeButton"
        tooltip: buttons.maximized ? "Restaurar" : "Maximizar"
        iconName: buttons.maximized ? "filter_none" : "crop_square"
        onPressed: buttons.maximizeToggleRequested()
    }
    WindowChromeButton {
        objectName: "closeButton"
        tooltip: "Fechar"
        iconName: "close"
        danger: true
        onPressed: buttons.closeRequested()
    }
}

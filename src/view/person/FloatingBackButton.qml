import QtQuick
import Telvora

// "Voltar" and "Inicio" at the person page's top left, over everything.
Row {
    id: buttons
    signal back()
    signal home()
    x: 22
    y: 22
    spacing: 8

    DetailRoundButton {
        objectName: "personBackButton"
        iconName: "arrow_back"
        tooltip: "Voltar"
        fill: Qt.alpha(AppTheme.pageBackground, 0.42)
        onPressed: buttons.back()
    }
    DetailRoundButton {
        objectName: "personHomeButton"
        iconName: "home"
        tooltip: "Início"
        fill: Qt.alpha(AppTheme.pageBackground, 0.42)
        onPressed: buttons.home()
    }
}

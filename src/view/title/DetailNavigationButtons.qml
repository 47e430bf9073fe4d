import QtQuick
import QtQuick.Controls
import Telvora

// "Voltar" and "Inicio" over the title page: two filled round icon buttons on
// the page colour at 58 %.
Row {
    id: buttons
    signal back()
    signal home()
    spacing: 8

    DetailRoundButton {
        objectName: "detailBackButton"
        iconName: "arrow_back"
        tooltip: "Voltar"
        onPressed: buttons.back()
    }
    DetailRoundButton {
        objectName: "detailHomeButton"
        iconName: "home"
        tooltip: "Início"
        onPressed: buttons.home()
    }
}

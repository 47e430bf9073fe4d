import QtQuick
import QtQuick.Controls
import Telvora

// "Voltar para a Home" with the home icon, 38 px high: its click closes the
// popular screen.
AppOutlinedButton {
    height: 38
    implicitHeight: 38
    text: "Voltar para a Home"
    iconName: "home"
    iconSize: 18
    contentColor: AppTheme.textPrimary
    outlineColor: Qt.alpha(AppTheme.white, 0.14)
    font.weight: Font.Bold

    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: "Voltar para a Home"
}

import QtQuick
import Telvora

// A column heading of the account menu.
AppText {
    font.pixelSize: 12
    font.weight: Font.Black
    font.letterSpacing: 0.8
    color: AppTheme.textSecondary
}

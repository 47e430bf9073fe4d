import QtQuick
import Telvora

// Text in the program's font and primary text colour, at the default size.
Text {
    color: AppTheme.textPrimary
    font.family: AppTheme.fontFamily
    font.pixelSize: AppTheme.fontSize
    textFormat: Text.PlainText
}

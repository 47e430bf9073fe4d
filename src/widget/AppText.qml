import QtQuick
import Telvora

// Text in the program's font and primary text colour, at the default size.
Text {
    color: Theme.textPrimary
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize
    textFormat: Text.PlainText
}

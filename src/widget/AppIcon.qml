import QtQuick
import Telvora

// One Material icon by name ("wifi_off", "refresh", ...) or by code point,
// drawn from the bundled icon font. `size` is the icon's box, as Material
// sizes icons.
Text {
    id: icon
    property string name
    property int codepoint: 0
    property real size: 24

    width: size
    height: size
    text: codepoint > 0 ? String.fromCodePoint(codepoint) : MaterialIcons.glyph(name)
    font.family: MaterialIcons.fontFamily
    font.pixelSize: size
    color: AppTheme.textPrimary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    renderType: Text.QtRendering
}

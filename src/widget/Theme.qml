pragma Singleton
import QtQuick
import Telvora

// The program's colours, font and shared shapes, in one place for every screen.
QtObject {
    // Brand and surfaces.
    readonly property color accent: "#FF475B"
    readonly property color page: "#0E1016"
    readonly property color panel: "#171A22"
    readonly property color tile: "#20242E"
    readonly property color textPrimary: "#F8F8FB"
    readonly property color textSecondary: "#B3B6C2"
    readonly property color success: "#63E6A9"
    readonly property color warning: "#FFC857"
    readonly property color inputFill: "#0A0C10"
    readonly property color border: "#313540"
    readonly property color focused: accent

    // The dark colour scheme derived from the accent as seed (Material 3 tonal
    // palette, tonal-spot variant), for what no screen colours by itself:
    // filled and text buttons, spinners, field labels.
    readonly property color primary: "#FFB3B3"
    readonly property color textOnPrimary: "#561D21"
    readonly property color surfaceText: "#F0DEDE"
    readonly property color surfaceTextVariant: "#D7C1C1"
    readonly property color outline: "#A08C8C"

    // "Segoe UI" where the system has it (Windows), else Noto Sans.
    readonly property string fontFamily: Qt.fontFamilies().indexOf("Segoe UI") >= 0 ? "Segoe UI" : "Noto Sans"
    readonly property int fontSize: 14

    readonly property string iconFontFamily: _iconFont.status === FontLoader.Ready ? _iconFont.name : "Material Icons"
    property FontLoader _iconFont: FontLoader { source: MaterialIcons.fontSource }

    readonly property real buttonRadius: 24
    readonly property real inputRadius: 14
    readonly property int themeAnimationMs: 200
}

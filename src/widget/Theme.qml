pragma Singleton
import QtQuick
import Telvora

// The program's colours, font and shared shapes, in one place for every screen.
QtObject {
    // Brand and surfaces: the application theme's (C++, also used for the
    // window and the style's defaults).
    readonly property color accent: AppTheme.accent
    readonly property color page: AppTheme.pageBackground
    readonly property color panel: AppTheme.panel
    readonly property color tile: AppTheme.tile
    readonly property color textPrimary: AppTheme.textPrimary
    readonly property color textSecondary: AppTheme.textSecondary
    readonly property color success: AppTheme.success
    readonly property color warning: AppTheme.warning
    readonly property color inputFill: AppTheme.inputFill
    readonly property color border: AppTheme.inputBorder
    readonly property color focused: AppTheme.inputFocusedBorder

    // The dark colour scheme derived from the accent as seed (Material 3 tonal
    // palette, tonal-spot variant), for what no screen colours by itself:
    // filled and text buttons, spinners, field labels.
    readonly property color primary: "#FFB3B3"
    readonly property color textOnPrimary: "#561D21"
    readonly property color surfaceText: "#F0DEDE"
    readonly property color surfaceTextVariant: "#D7C1C1"
    readonly property color outline: "#A08C8C"

    // "Segoe UI" where the system has it (Windows), else Noto Sans.
    readonly property string fontFamily: AppTheme.fontFamily
    readonly property int fontSize: 14

    readonly property string iconFontFamily: _iconFont.status === FontLoader.Ready ? _iconFont.name : "Material Icons"
    property FontLoader _iconFont: FontLoader { source: MaterialIcons.fontSource }

    readonly property real buttonRadius: AppTheme.buttonRadius
    readonly property real inputRadius: AppTheme.inputRadius
    readonly property int themeAnimationMs: 200
}

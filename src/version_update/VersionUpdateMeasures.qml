pragma Singleton
import QtQuick

// Sizes of the update screens, shared by the waiting card and the panel.
QtObject {
    readonly property int cardMargin: 28
    readonly property int cardPadding: 28
    readonly property int cardRadius: 22
    readonly property int checkingCardWidth: 460
    readonly property int panelCardMaxWidth: 680
}

import QtQuick
import QtQuick.Controls
import Telvora

// One choosable source (or source group): a radio mark, the title and, with
// details, a subtitle and the watched mark. 174 to 260 px wide.
Item {
    id: tile
    property string tileTitle
    property string tileSubtitle
    property bool isSelected: false
    property bool isWatched: false
    property bool detailsShown: true
    signal tapped()

    readonly property bool _subtitleShown: detailsShown && tileSubtitle.length > 0
    readonly property bool _watchedShown: detailsShown && isWatched

    // The texts' own widths (the column's follow the tile).
    readonly property real _textWidth: Math.max(titleText.implicitWidth, _subtitleShown ? subtitleText.implicitWidth : 0)
    implicitWidth: Math.max(174, Math.min(260, 12 + 21 + 10 + _textWidth + (_watchedShown ? 8 + 18 : 0) + 12))
    implicitHeight: Math.max(21, texts.implicitHeight) + 22

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: tile.isSelected ? Qt.alpha(AppTheme.accent, 0.18) : Qt.alpha(AppTheme.white, 0.07)
        border.width: 1
        border.color: tile.isSelected ? AppTheme.accent : AppTheme.hairline
        Behavior on color { ColorAnimation { duration: 160 } }
        Behavior on border.color { ColorAnimation { duration: 160 } }
    }
    AppIcon {
        id: radio
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: tile.isSelected ? "radio_button_checked" : "radio_button_unchecked"
        size: 21
        color: tile.isSelected ? AppTheme.accent : AppTheme.textSecondary
    }
    Column {
        id: texts
        x: radio.x + radio.width + 10
        anchors.verticalCenter: parent.verticalCenter
        width: tile.width - x - 12 - (tile._watchedShown ? 8 + 18 : 0)
        spacing: 3
        AppText {
            id: titleText
            objectName: "tileTitle"
            width: parent.width
            text: tile.tileTitle
            font.weight: Font.Black
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            id: subtitleText
            objectName: "tileSubtitle"
            visible: tile._subtitleShown
            width: parent.width
            text: tile.tileSubtitle
            font.pixelSize: 12
            font.weight: Font.Bold
            color: AppTheme.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    AppIcon {
        objectName: "tileWatched"
        visible: tile._watchedShown
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "done_all"
        size: 18
        color: AppTheme.statusSuccess
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: tile.isSelected ? "Fonte selecionada" : "Selecionar fonte"
}

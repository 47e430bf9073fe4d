import QtQuick
import Telvora

// The note under the wide navigation: a shield icon beside a short text in
// the secondary colour, on a faint rounded box.
Rectangle {
    id: hint
    implicitHeight: row.implicitHeight + 28
    radius: 14
    color: AppTheme.frostLight
    border.width: 1
    border.color: AppTheme.frost

    Row {
        id: row
        x: 14
        y: 14
        width: hint.width - 28
        spacing: 10

        AppIcon {
            name: "shield"
            size: 20
            color: AppTheme.accent
        }
        AppText {
            objectName: "settingsHintText"
            width: row.width - 30
            text: "Alteracoes sensiveis ficam protegidas pela sua sessao atual."
            font.pixelSize: 12
            color: AppTheme.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
